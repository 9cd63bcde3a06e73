// The application model's operations that bring a formula back from Word: the Word tab's
// selection import, a formula read back from a picture, and the round-trip link of an
// inserted equation.

#include "model/AppModel.h"

#include "core/Log.h"
#include "core/RegularFile.h"
#include "formats/OMMLImport.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "stores/HistoryStore.h"
#include "word/AddinState.h"

#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Larger selection files than this are not read.
constexpr qint64 maxSelectionBytes = 64LL * 1024 * 1024;

// What the Word tab's selection file gave, worked out off the main thread.
struct SelectionImport
{
    bool hasMath = false;                  // the file was there, UTF-8, with a formula element
    std::optional<OMMLImport::Outcome> outcome;
};

// word-selection.xml as UTF-8 text; nothing when it is missing, unreadable, not a regular
// file, too large or not UTF-8.
std::optional<QString> readSelectionFile()
{
    const auto bytes = RegularFile::read(WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml"),
                                         maxSelectionBytes);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

SelectionImport importSelection()
{
    SelectionImport result;
    const std::optional<QString> xml = readSelectionFile();
    if (!xml || !OMMLImport::containsMath(*xml))
        return result;
    result.hasMath = true;
    result.outcome = OMMLImport::outcome(*xml);
    return result;
}

const HistoryItem* firstWithLatex(const QList<HistoryItem>& items, const QString& latex)
{
    for (const HistoryItem& item : items) {
        if (item.latex == latex)
            return &item;
    }
    return nullptr;
}

} // namespace

void AppModel::applyWordSelection(bool copyOnly)
{
    // The file and its conversion are outside input of any size: both run on the thread
    // pool, and only the newest request is applied, back on the main thread.
    const quint64 serial = ++m_wordImport;
    auto* watcher = new QFutureWatcher<SelectionImport>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, copyOnly] {
        watcher->deleteLater();
        if (serial != m_wordImport)
            return;
        m_wordImportLanded = serial;
        applyImportedSelection(watcher->result().hasMath, watcher->result().outcome, copyOnly);
    });
    watcher->setFuture(QtConcurrent::run(&importSelection));
}

void AppModel::applyImportedSelection(bool hasMath, const std::optional<OMMLImport::Outcome>& outcome, bool copyOnly)
{
    if (!hasMath) {
        setStatusMessage(L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));
        return;
    }
    if (!outcome || outcome->latex.isEmpty()) {
        setErrorMessage(L(QStringLiteral("没能把选中的公式转成 LaTeX")));
        return;
    }
    if (copyOnly) {
        QGuiApplication::clipboard()->setText(outcome->latex);
        setStatusMessage(L(QStringLiteral("已复制 ") + QString::number(outcome->formulaCount) + QStringLiteral(" 条公式的 LaTeX")));
        return;
    }

    loadFormulaFromWord(outcome->latex,
                        L(QStringLiteral("已从 Word 取回选中公式；改完点选项卡里的「插入当前公式」放回光标处")));
}

void AppModel::loadFormulaFromWord(const QString& latex, const QString& status)
{
    m_pendingSave.stop();
    saveCurrentNote();
    m_isLoadingContent = true;
    setLatex(latex);
    setPlainText(latex);
    if (const HistoryItem* found = firstWithLatex(m_history.items(), latex)) {
        const HistoryItem item = *found;
        setSelectedHistoryID(item.id);
        const QImage stored = m_history.image(item);
        if (!stored.isNull())
            setPicture(stored, item.engineLabel() + L(QStringLiteral(" 识别")));
        else
            setPicture(QImage(), QString());
    } else {
        const HistoryItem item = m_history.add(latex, latex, L(QStringLiteral("来自 Word")));
        setSelectedHistoryID(item.id);
        setPicture(QImage(), QString());
        setImageQuality(std::nullopt);
        setLastEngineName(item.engineLabel());
    }
    m_isLoadingContent = false;
    setErrorMessage(std::nullopt);
    setStatusMessage(status);
}

void AppModel::applyRoundTrip(const RoundTrip& link)
{
    m_pendingSave.stop();
    saveCurrentNote();

    std::optional<HistoryItem> match;
    bool byID = false;
    if (link.historyID) {
        for (const HistoryItem& item : m_history.items()) {
            if (item.id == *link.historyID) {
                match = item;
                byID = true;
                break;
            }
        }
    }
    if (!match) {
        if (const HistoryItem* found = firstWithLatex(m_history.items(), link.latex))
            match = *found;
    }

    if (!match) {
        WordBridge::log(QStringLiteral("回环没命中历史，落成一条新笔记"));
        const QString engine = link.engine && !link.engine->isEmpty() ? *link.engine : L(QStringLiteral("来自 Word"));
        const HistoryItem item = m_history.add(link.latex, link.latex, engine);
        m_isLoadingContent = true;
        setSelectedHistoryID(item.id);
        setLatex(link.latex);
        setPlainText(link.latex);
        setPicture(QImage(), QString());
        setImageQuality(std::nullopt);
        setLastEngineName(item.engineLabel());
        m_isLoadingContent = false;
        setErrorMessage(std::nullopt);
        setStatusMessage(L(QStringLiteral("已从 Word 取回公式，并存成一条新记录；改完再插入")));
        return;
    }

    WordBridge::log(QStringLiteral("回环命中历史：") + HistoryItem::idText(match->id).left(8) + QStringLiteral("（按")
                    + (byID ? QStringLiteral(" id") : QStringLiteral(" LaTeX 内容")) + QStringLiteral("匹配）"));
    selectHistory(*match);
    setErrorMessage(std::nullopt);
    setStatusMessage(L(QStringLiteral("已从 Word 取回公式，右侧已切到这一条；改完再插入，Word 里原来那条记得删")));
}
