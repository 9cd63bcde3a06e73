#include "word/WordFacade.h"

#include "core/Log.h"
#include "core/SafeFile.h"
#include "l10n/L10n.h"
#include "word/AddinState.h"

#include <QDir>
#include <QFile>

QFuture<Expected<QString, WordFacade::Failure>> WordFacade::insert(const Formula&)
{
    // The Word bridge's error texts are never translated.
    return QtFuture::makeReadyFuture(
        Expected<QString, Failure>(Failure{QStringLiteral("没有找到 Microsoft Word，无法直接插入")}));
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

namespace {

// What running a Word script gives on a machine without Word.
const QString noWord = QStringLiteral("osascript 不可用：本机没有 Microsoft Word");

} // namespace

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

void WordFacade::observeWordActivation(std::function<void()>)
{
    // Word never runs here, so it never becomes active.
}

bool WordFacade::isWordRunning() const
{
    return false;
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

QString WordFacade::saveActiveDocumentCopy(const QString& path)
{
    WordBridge::log(QStringLiteral("另存副本 → ") + path + QStringLiteral("：") + noWord);
    return noWord;
}

bool WordFacade::runMacro(const QString& name)
{
    WordBridge::log(QStringLiteral("运行宏 ") + name + QStringLiteral(" 失败：") + noWord);
    return false;
}

bool WordFacade::recompileMacroDocument(const QString& source, const QString& target)
{
    QFile::remove(target);
    // The target sits in a shared folder: written without following a planted link.
    if (!SafeFile::copy(source, target)) {
        WordBridge::log(QStringLiteral("重新编译：复制失败 ") + source);
        return false;
    }
    WordBridge::log(QStringLiteral("重新编译失败：") + noWord);
    return false;
}

QString WordFacade::probeSelection()
{
    WordBridge::log(QStringLiteral("文档探针失败：") + noWord);
    return QStringLiteral("probe failed: ") + noWord;
}

std::optional<QString> WordFacade::selectedFormulaLatex()
{
    WordBridge::log(QStringLiteral("读取公式图片失败：") + noWord);
    return std::nullopt;
}
