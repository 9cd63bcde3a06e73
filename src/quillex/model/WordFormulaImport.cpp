#include "model/WordFormulaImport.h"

#include "core/FutureWatch.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "formats/OMMLImport.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/NoteSession.h"
#include "stores/HistoryStore.h"
#include "word/AddinState.h"

#include <QClipboard>
#include <QGuiApplication>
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

SelectionImport importSelection()
{
    SelectionImport result;
    // A link left in the shared folder could name any file the user can read: not followed.
    const auto xml = RegularFile::loadText(WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml"),
                                           maxSelectionBytes, RegularFile::Links::refuse);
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

WordFormulaImport::WordFormulaImport(AppModel& model, QObject* parent) : QObject(parent), m_model(model)
{
}

void WordFormulaImport::applyWordSelection(bool copyOnly)
{
    // The file and its conversion are outside input of any size: both run on the thread
    // pool, and only the newest request is applied, back on the main thread.
    const quint64 serial = ++m_import;
    whenFinished(this, QtConcurrent::run(&importSelection), [this, serial, copyOnly](const QFuture<SelectionImport>& done) {
        if (serial != m_import)
            return;
        m_importLanded = serial;
        const SelectionImport imported = resultOf(done).value_or(SelectionImport{});
        applyImportedSelection(imported.hasMath, imported.outcome, copyOnly);
    });
}

void WordFormulaImport::applyImportedSelection(bool hasMath, const std::optional<OMMLImport::Outcome>& outcome,
                                               bool copyOnly)
{
    if (!hasMath) {
        m_model.setStatusMessage(L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));
        return;
    }
    if (!outcome || outcome->latex.isEmpty()) {
        m_model.setErrorMessage(L(QStringLiteral("没能把选中的公式转成 LaTeX")));
        return;
    }
    if (copyOnly) {
        QGuiApplication::clipboard()->setText(outcome->latex);
        m_model.setStatusMessage(L(QStringLiteral("已复制 ") + QString::number(outcome->formulaCount)
                                   + QStringLiteral(" 条公式的 LaTeX")));
        return;
    }

    loadFormulaFromWord(outcome->latex,
                        L(QStringLiteral("已从 Word 取回选中公式；改完点选项卡里的「插入当前公式」放回光标处")));
}

void WordFormulaImport::loadFormulaFromWord(const QString& latex, const QString& status)
{
    NoteSession& session = m_model.noteSession();
    HistoryStore& history = m_model.history();
    session.saveBeforeReplacing();
    {
        NoteSession::ContentLoad load(session);
        m_model.setLatex(latex);
        m_model.setPlainText(latex);
        if (const HistoryItem* found = firstWithLatex(history.items(), latex)) {
            // The engine label and the quality badge stay as they were.
            const HistoryItem item = *found;
            m_model.setSelectedHistoryID(item.id);
            session.showPictureOf(item);
        } else {
            const HistoryItem item = history.add(latex, latex, L(QStringLiteral("来自 Word")));
            m_model.setSelectedHistoryID(item.id);
            m_model.setPicture(QImage(), QString());
            m_model.setImageQuality(std::nullopt);
            m_model.setLastEngineName(item.engineLabel());
        }
    }
    m_model.setErrorMessage(std::nullopt);
    m_model.setStatusMessage(status);
}

void WordFormulaImport::applyRoundTrip(const RoundTrip& link)
{
    NoteSession& session = m_model.noteSession();
    HistoryStore& history = m_model.history();
    session.saveBeforeReplacing();

    std::optional<HistoryItem> match;
    bool byID = false;
    if (link.historyID) {
        for (const HistoryItem& item : history.items()) {
            if (item.id == *link.historyID) {
                match = item;
                byID = true;
                break;
            }
        }
    }
    if (!match) {
        if (const HistoryItem* found = firstWithLatex(history.items(), link.latex))
            match = *found;
    }

    if (!match) {
        WordBridge::log(QStringLiteral("回环没命中历史，落成一条新笔记"));
        const QString engine = link.engine && !link.engine->isEmpty() ? *link.engine : L(QStringLiteral("来自 Word"));
        const HistoryItem item = history.add(link.latex, link.latex, engine);
        {
            NoteSession::ContentLoad load(session);
            m_model.setSelectedHistoryID(item.id);
            m_model.setLatex(link.latex);
            m_model.setPlainText(link.latex);
            m_model.setPicture(QImage(), QString());
            m_model.setImageQuality(std::nullopt);
            m_model.setLastEngineName(item.engineLabel());
        }
        m_model.setErrorMessage(std::nullopt);
        m_model.setStatusMessage(L(QStringLiteral("已从 Word 取回公式，并存成一条新记录；改完再插入")));
        return;
    }

    WordBridge::log(QStringLiteral("回环命中历史：") + HistoryItem::idText(match->id).left(8) + QStringLiteral("（按")
                    + (byID ? QStringLiteral(" id") : QStringLiteral(" LaTeX 内容")) + QStringLiteral("匹配）"));
    session.selectHistory(*match);
    m_model.setErrorMessage(std::nullopt);
    m_model.setStatusMessage(L(QStringLiteral("已从 Word 取回公式，右侧已切到这一条；改完再插入，Word 里原来那条记得删")));
}
