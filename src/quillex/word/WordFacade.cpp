#include "word/WordFacade.h"

#include "core/Log.h"
#include "l10n/L10n.h"
#include "word/AddinState.h"
#include "word/ScriptRunner.h"
#include "word/WordHost.h"

#include <QDir>
#include <QFile>

WordFacade::WordFacade(std::shared_ptr<const ScriptRunner> runner, WordHost* host)
    : m_runner(runner ? std::move(runner) : std::make_shared<const ScriptRunner>()),
      m_host(host ? host : &WordHost::shared())
{
}

WordFacade::~WordFacade() = default;

Expected<qint64, WordBridge::BridgeError> WordFacade::insertPackage(const QString& path) const
{
    return WordBridge::insert(path, *m_runner);
}

void WordFacade::publish(const Formula&)
{
}

bool WordFacade::promoteToPending()
{
    return false;
}

void WordFacade::returnToWord()
{
}

void WordFacade::clearHandoff()
{
    if (!WordBridge::AddinState::installed())
        return;
    const QDir inbox(WordBridge::ribbonInboxDirectory());
    for (const char* name : {"current.docx", "current.stamp", "pending.docx", "pending.token"})
        QFile::remove(inbox.filePath(QString::fromLatin1(name)));
}

void WordFacade::startDoubleClickWatcher(std::function<void(const QString&)>)
{
    if (m_loggedUntrusted)
        return;
    m_loggedUntrusted = true;
    WordBridge::log(QStringLiteral("双击监听：没有辅助功能授权，先不装"));
}

bool WordFacade::isDoubleClickWatcherRunning() const
{
    return false;
}

bool WordFacade::isAccessibilityTrusted() const
{
    return false;
}

void WordFacade::observeWordActivation(std::function<void()> onActivated)
{
    QObject::connect(m_host, &WordHost::activated, m_host, std::move(onActivated));
}

bool WordFacade::isWordRunning() const
{
    return m_host->isRunning();
}

void WordFacade::presentNumberingPanel()
{
    WordBridge::log(QStringLiteral("编号面板：需要 Word 选项卡，本机没有 Microsoft Word"));
}

QString WordFacade::ribbonRequest(const QString& command)
{
    if (command == QLatin1String("/to-tex") || command == QLatin1String("/to-mathml")) {
        WordBridge::log(QStringLiteral("转换：没找到 convert.xml"));
        return L(QStringLiteral("没读到 Word 的选区：先在 Word 里选中一个公式，再点转换"));
    }
    // "/edit-latex", "/copy-latex": no dblclick.tex, and Word cannot be asked.
    selectedFormulaLatex();
    return L(QStringLiteral("在 Word 里点一下公式图片、或把光标停在它旁边，再点这个按钮"));
}

QString WordFacade::saveActiveDocumentCopy(const QString& path) const
{
    return WordBridge::saveActiveDocumentCopy(path, *m_runner);
}

bool WordFacade::runMacro(const QString& name) const
{
    return WordBridge::runMacro(name, *m_runner);
}

bool WordFacade::recompileMacroDocument(const QString& source, const QString& target) const
{
    return WordBridge::recompileMacroDocument(source, target, *m_runner);
}

QString WordFacade::probeSelection() const
{
    return WordBridge::probeSelection(*m_runner);
}

std::optional<QString> WordFacade::selectedFormulaLatex() const
{
    return WordBridge::selectedFormulaLatex(*m_runner);
}
