/*
 * Turns the addresses opened by Word's ribbon buttons into work for the model, the shell and the
 * Word side. Most commands act at once; the four that read an exchange file are queued and run one
 * at a time. Their file work happens on a pool thread, the result comes back through whenFinished,
 * and the handler ends with requestDone, which starts the next. A queued function that never
 * reached requestDone would hold up all later ones.
 */
#include "shell/WordTabRequests.h"

#include "core/FutureWatch.h"
#include "core/Graphemes.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "formats/MathMLExport.h"
#include "formats/OMMLImport.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/FormulaExporter.h"
#include "model/WordFormulaImport.h"
#include "model/WordHandoffPublisher.h"
#include "model/WordInsertion.h"
#include "word/AddinState.h"
#include "word/NumberingPanelController.h"
#include "word/WordFacade.h"
#include "word/WordHost.h"

#include <QFile>
#include <QHash>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Larger files are not what the add-in writes for one selection or one picture. The user
// is told the first as "16 MB".
constexpr qint64 convertLimit = 16 * 1024 * 1024;
constexpr qint64 doubleClickLimit = 1024 * 1024;

// Untranslated source texts: L() is applied at each use, so the language in force then decides.
const QString pickHint = QStringLiteral("在 Word 里点一下公式图片、或把光标停在它旁边，再点这个按钮");
const QString readBackStatus = QStringLiteral("已从 Word 读回公式，改完再点「插入当前公式」放回去");

QString exchangeFile(QLatin1StringView name)
{
    return WordHandoff::folder() + QLatin1Char('/') + name;
}

// What a conversion of convert.xml gave.
struct Conversion
{
    std::optional<RegularFile::Refusal> refused; // why the file was not read; none when it was
    std::optional<QString> result;
    qsizetype xmlBytes = 0;
};

// A request file the add-in left that was not read but must not stay for the next request:
// a link (only the link goes, never what it names) or one too large ever to be read.
bool removedUnread(const QString& path, RegularFile::Refusal refused)
{
    if (refused != RegularFile::Refusal::link && refused != RegularFile::Refusal::tooLarge)
        return false;
    QFile::remove(path);
    return true;
}

// Off the main thread: the file and its conversion are outside input of any size.
Conversion convertSelection(const QString& path, bool toTeX)
{
    const auto xml = RegularFile::loadText(path, convertLimit, RegularFile::Links::refuse);
    if (!xml) {
        removedUnread(path, xml.error());
        return {xml.error(), std::nullopt, 0};
    }
    // Consumed whatever the conversion gives, before the next request is taken.
    QFile::remove(path);
    Conversion conversion{std::nullopt, std::nullopt, xml->toUtf8().size()};
    // Either branch may leave the result empty: no formula parsed, or no stylesheet found. The
    // caller reports that as a failed conversion, not as an unread file.
    if (toTeX) {
        if (const auto outcome = OMMLImport::outcome(*xml))
            conversion.result = outcome->latex;
    } else if (const auto stylesheet = MathMLExport::stylesheet()) {
        conversion.result = MathMLExport::mathml(*xml, *stylesheet);
    }
    return conversion;
}

// Off the main thread: dblclick.tex trimmed, consumed once read; nothing when it is missing
// or blank.
std::optional<QString> takeDoubleClicked(const QString& path)
{
    const auto text = RegularFile::loadText(path, doubleClickLimit, RegularFile::Links::refuse);
    if (!text) {
        // Only a file deleted unread is logged; a missing one just sends the caller on to Word.
        if (removedUnread(path, text.error()))
            WordBridge::log(QStringLiteral("读回：dblclick.tex ") + RegularFile::reason(text.error())
                            + QStringLiteral("，已删除，改问 Word"));
        return std::nullopt;
    }
    const QString latex = text->trimmed();
    QFile::remove(path);
    // A blank file has been deleted as well, so it cannot answer the next request.
    if (latex.isEmpty())
        return std::nullopt;
    return latex;
}

} // namespace

WordTabRequests::WordTabRequests(AppModel& model, std::shared_ptr<WordFacade> word, Shell shell, QObject* parent)
    : QObject(parent), m_model(model), m_word(std::move(word)), m_shell(std::move(shell))
{
}

std::optional<WordTabRequests::Command> WordTabRequests::command(const QUrl& url)
{
    static const QHash<QString, Command> table = {
        {QStringLiteral("/capture"), Command::capture},     {QStringLiteral("/edit"), Command::edit},
        {QStringLiteral("/copy"), Command::copy},           {QStringLiteral("/edit-latex"), Command::editLatex},
        {QStringLiteral("/copy-latex"), Command::copyLatex}, {QStringLiteral("/insert"), Command::insert},
        {QStringLiteral("/to-tex"), Command::toTeX},         {QStringLiteral("/to-mathml"), Command::toMathML},
        {QStringLiteral("/numbering"), Command::numbering},
    };
    // The path alone, as it stands: neither the query nor "/a/../to-tex" takes part.
    const auto found = table.constFind(url.path());
    // A match is exact and case-sensitive: "/to-tex?x=1" has the path "/to-tex" and is found,
    // "/To-Tex" and "/to-tex/" are not.
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

void WordTabRequests::handleWordRibbonURL(const QUrl& url)
{
    // Encoded in full, the address stays one ASCII line in the log, whatever characters it
    // carries.
    const QString text = url.toString(QUrl::FullyEncoded);
    WordBridge::log(QStringLiteral("Word 选项卡请求：") + text);
    const std::optional<Command> which = command(url);
    if (!which) {
        WordBridge::log(QStringLiteral("未知的 Word 选项卡请求：") + text);
        return;
    }
    switch (*which) {
    case Command::capture:
        m_shell.startCapture();
        break;
    case Command::edit:
    case Command::copy:
        m_shell.showMainWindow();
        m_model.wordImport().applyWordSelection(*which == Command::copy);
        break;
    case Command::editLatex:
        m_shell.showMainWindow();
        // Set before the read, which is only queued: a window closed meanwhile is already treated
        // as holding a formula from Word. The earlier pending hand-off is cleared at the same
        // point.
        m_model.setEditingFromWord(true);
        m_word->handoff().clearPending();
        loadDoubleClickedLatex();
        break;
    case Command::copyLatex:
        m_shell.showMainWindow();
        copyDoubleClickedLatex();
        break;
    case Command::insert:
        m_model.wordInsertion().insertIntoWord(std::nullopt, std::nullopt);
        break;
    case Command::toTeX:
        convertWordSelection(true);
        break;
    case Command::toMathML:
        convertWordSelection(false);
        break;
    case Command::numbering:
        m_word->numberingPanel().present();
        break;
    }
}

// An idle queue starts the request inside this call, a busy one keeps it in order of arrival.
// Neither m_waiting nor m_busy is locked, so all calls belong on this object's thread.
void WordTabRequests::enqueue(std::function<void()> start)
{
    m_waiting.push_back(std::move(start));
    if (!m_busy)
        startNext();
}

void WordTabRequests::startNext()
{
    // Set before start() runs, so a request made during it waits. With A running and B waiting,
    // A's end takes B out and keeps the flag; B's end finds nothing and clears it.
    m_busy = !m_waiting.empty();
    if (!m_busy)
        return;
    const std::function<void()> start = std::move(m_waiting.front());
    m_waiting.pop_front();
    start();
}

void WordTabRequests::requestDone()
{
    // Emitted while m_busy still holds, so a request made by a directly connected slot joins the
    // end of the queue instead of starting at once.
    emit requestFinished();
    startNext();
}

void WordTabRequests::convertWordSelection(bool toTeX)
{
    enqueue([this, toTeX] {
        // The path is worked out when the request's turn comes, and the worker gets copies of it
        // and of the flag, so it touches nothing of this object.
        const QFuture<Conversion> converting =
            QtConcurrent::run(&convertSelection, exchangeFile(HandoffFiles::convertXml), toTeX);
        whenFinished(this, converting, [this, toTeX](const QFuture<Conversion>& done) {
            // A future without a result becomes an empty Conversion, with neither refusal nor
            // result, and so ends in the last branch with 0 bytes.
            const Conversion conversion = resultOf(done).value_or(Conversion{});
            const QString kind = toTeX ? QStringLiteral("LaTeX") : QStringLiteral("MathML");
            // Tested before the other refusals, whose text asks for a selection when here there is
            // too much of one.
            if (conversion.refused == RegularFile::Refusal::tooLarge) {
                m_model.setStatusMessage(L(QStringLiteral("Word 的选区太大（超过 16 MB），没有转换；少选一些再试")),
                                         AppModel::StatusTone::failure);
                WordBridge::log(QStringLiteral("转换：convert.xml 超过 16 MB，不读，已删除"));
            } else if (conversion.refused) {
                m_model.setStatusMessage(L(QStringLiteral("没读到 Word 的选区：先在 Word 里选中一个公式，再点转换")),
                                         AppModel::StatusTone::failure);
                WordBridge::log(*conversion.refused == RegularFile::Refusal::missing
                                    ? QStringLiteral("转换：没找到 convert.xml")
                                    : QStringLiteral("转换：convert.xml ") + RegularFile::reason(*conversion.refused)
                                          + (*conversion.refused == RegularFile::Refusal::link
                                                 ? QStringLiteral("，已删除链接")
                                                 : QString()));
            } else if (conversion.result && !conversion.result->trimmed().isEmpty()) {
                // Reached only with text that is not blank, so a failed conversion leaves the
                // clipboard as it was.
                FormulaExporter::putTextOnClipboard(*conversion.result);
                m_model.setStatusMessage(L(QStringLiteral("已把选中公式转成 ") + kind + QStringLiteral("，放在剪贴板里了")));
                WordBridge::log(QStringLiteral("转换 ") + kind + QStringLiteral(" 成功（")
                                + QString::number(Graphemes::countOf(*conversion.result)) + QStringLiteral(" 字）"));
            } else {
                m_model.setStatusMessage(toTeX ? L(QStringLiteral("没能从选区里解析出公式，选一个 Word 原生公式再试"))
                                               : L(QStringLiteral("MathML 转换失败：没找到 Word 自带的转换样式表")),
                                         AppModel::StatusTone::failure);
                WordBridge::log(QStringLiteral("转换 ") + kind + QStringLiteral(" 失败（OMML ")
                                + QString::number(conversion.xmlBytes) + QStringLiteral(" 字节）"));
            }
            requestDone();
        });
    });
}

// Answers from dblclick.tex when it holds text, else by asking Word; the answer is an empty
// optional when neither gives a formula. The file comes first, and Word is not asked when it is
// enough.
QFuture<std::optional<QString>> WordTabRequests::inboxOrWordLatex()
{
    // Shared because a QPromise can only be moved, while the file step and the Word step nested in
    // it both hold it.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    const QFuture<std::optional<QString>> answer = promise->future();
    // Unanswered when the requests are gone: the promise, dropped, cancels the future.
    whenFinished(this, QtConcurrent::run(&takeDoubleClicked, exchangeFile(HandoffFiles::doubleClickTex)),
                 [this, promise](const QFuture<std::optional<QString>>& taken) {
                     if (const std::optional<QString> latex = resultOf(taken).value_or(std::nullopt)) {
                         promise->addResult(latex);
                         promise->finish();
                         return;
                     }
                     whenFinished(this, m_word->askSelectedFormulaLatex(),
                                  [promise](const QFuture<std::optional<QString>>& asked) {
                                      // An empty answer is added too, so that the waiting caller
                                      // goes on and ends its request.
                                      promise->addResult(resultOf(asked).value_or(std::nullopt));
                                      promise->finish();
                                  });
                 });
    return answer;
}

void WordTabRequests::copyDoubleClickedLatex()
{
    // inboxOrWordLatex is called inside the queued function, so that two requests never take the
    // file at the same time.
    enqueue([this] {
        whenFinished(this, inboxOrWordLatex(), [this](const QFuture<std::optional<QString>>& done) {
            if (const std::optional<QString> latex = resultOf(done).value_or(std::nullopt)) {
                FormulaExporter::putTextOnClipboard(*latex);
                m_model.setStatusMessage(L(QStringLiteral("已复制公式图片对应的 LaTeX")));
            } else {
                m_model.setStatusMessage(L(pickHint));
            }
            requestDone();
        });
    });
}

// Like copyDoubleClickedLatex, but the formula goes into the editor; the mark that it came from
// Word was set before, in handleWordRibbonURL.
void WordTabRequests::loadDoubleClickedLatex()
{
    enqueue([this] {
        whenFinished(this, inboxOrWordLatex(), [this](const QFuture<std::optional<QString>>& done) {
            if (const std::optional<QString> latex = resultOf(done).value_or(std::nullopt))
                m_model.wordImport().loadFormulaFromWord(*latex, L(readBackStatus));
            else
                m_model.setStatusMessage(L(pickHint));
            requestDone();
        });
    });
}

void WordTabRequests::observeWordActivation()
{
    // Each call adds a connection, so one call is enough; a second would handle every activation
    // twice.
    connect(&m_word->host(), &WordHost::activated, this, [this] {
        if (!WordBridge::AddinState::installed() || !m_word->host().isRunning())
            return;
        // Forgetting the signature makes the next publication rewrite the package.
        m_model.wordHandoff().setHandoffSignature(QString());
        m_model.wordHandoff().scheduleWordHandoff();
    });
}

// The formula comes with the call, so neither the exchange file nor the queue takes part, and the
// editor is loaded at once.
void WordTabRequests::formulaDoubleClicked(const QString& latex)
{
    m_shell.showMainWindow();
    m_model.wordImport().loadFormulaFromWord(latex, L(readBackStatus));
    WordBridge::log(QStringLiteral("双击命中公式图片，已回到编辑器（latex=") + QString::number(Graphemes::countOf(latex))
                    + QStringLiteral(" 字）"));
}
