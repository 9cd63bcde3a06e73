/*
 * Carries one insertion at a time through a chain of callbacks, with m_job as the state the steps
 * share. insertIntoWord() takes a snapshot of the request, run() picks picture or equation, and
 * the slow part works on copies in a worker, so it never touches this object. A picture is
 * rendered first, then packaged and inserted; if that stops before Word is asked, insertEquation()
 * takes over the same job. Each path emits its status first and reaches finish() last, which frees
 * m_job and starts the next waiting request.
 */
#include "model/WordInsertion.h"

#include "core/FutureWatch.h"
#include "core/Graphemes.h"
#include "core/Log.h"
#include "formats/OMML.h"
#include "l10n/L10n.h"
#include "model/FormulaExporter.h"
#include "model/NoteOnScreen.h"
#include "render/FormulaImage.h"
#include "stores/AppSettings.h"
#include "word/WordExport.h"
#include "word/WordFacade.h"
#include "word/WordPackage.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

// Why an insertion failed, as the user reads it.
struct WordInsertion::Failure
{
    // Shown in the alert and, unless permission was denied, inside the status line too.
    QString message;
    bool permissionDenied = false;

    static Failure of(const WordBridge::BridgeError& error)
    {
        return {error.errorDescription(), error.kind == WordBridge::BridgeError::Kind::permissionDenied};
    }
};

// The picture step on the worker. Neither field set: no picture could be made or handed
// over before Word was asked, so the native equation may still be tried.
struct WordInsertion::PictureOutcome
{
    // Zero is a success: Word had no document open and one was created. Test whether the value is
    // present, never whether it is nonzero.
    std::optional<qint64> documentsBefore;
    std::optional<Failure> wordFailure;
};

// The equation step on the worker. It sets either documentsBefore or failure, not both; the other
// fields only shape the success status.
struct WordInsertion::EquationOutcome
{
    std::optional<qint64> documentsBefore;
    std::optional<Failure> failure;
    QStringList warnings;
    bool linked = false;
    bool linkTooLong = false;
};

WordInsertion::WordInsertion(const NoteOnScreen& note, const AppSettings& settings, ModelServices::SVGRenderer renderSVG,
                             std::shared_ptr<WordFacade> word, QObject* parent)
    : QObject(parent), m_note(note), m_settings(settings), m_renderSVG(std::move(renderSVG)), m_word(std::move(word))
{
}

// For 2 open documents, SVG and 11.6 pt the text reads 已插入 Word（SVG 图片 · 12 pt）：双击公式就能回到这里改. With
// 0 documents the lead says that one was created, and the double-click hint is left out.
QString WordInsertion::pictureStatus(qint64 documentsBefore, WordInsertFormat format, double pointSize, bool degraded)
{
    const bool hadDocument = documentsBefore != 0;
    const QString text = (hadDocument ? QStringLiteral("已插入 Word（") : QStringLiteral("Word 里原来没有打开的文档，已新建并插入（"))
                         + (format == WordInsertFormat::svg ? QStringLiteral("SVG") : QStringLiteral("PNG"))
                         + QStringLiteral(" 图片 · ") + QString::number(qint64(std::round(pointSize))) + QStringLiteral(" pt")
                         + (hadDocument ? QStringLiteral("）：双击公式就能回到这里改") : QStringLiteral("）"));
    return L(text) + (degraded ? L(QStringLiteral("；这条公式含 Word 公式表达不了的结构，已改为图片")) : QString());
}

QString WordInsertion::equationStatus(qint64 documentsBefore, bool linked, const QStringList& warnings, bool linkTooLong)
{
    // Each note, its list and the brackets around them are looked up too: English takes its
    // own separators, and no Chinese is left in an English status.
    QStringList notes;
    if (!warnings.isEmpty()) {
        // The count covers all warnings but the list stops at shownWarnings: five warnings give
        // "5" and the first three texts.
        notes << L(QString::number(warnings.size()) + QStringLiteral(" 处命令没能转换：")
                   + warnings.mid(0, shownWarnings).join(L(QStringLiteral("、"))));
    }
    if (linkTooLong)
        notes << L(QStringLiteral("这条公式太长，回环链接放不下"));
    // Without notes the suffix stays empty, so no empty pair of brackets is shown.
    const QString suffix =
        notes.isEmpty() ? QString()
                        : L(QStringLiteral("（") + notes.join(L(QStringLiteral("；"))) + QStringLiteral("）"));
    const QString hint = linked ? L(QStringLiteral("点一下公式就回到这里改")) : L(QStringLiteral("双击公式可继续编辑"));
    const QString lead = documentsBefore != 0 ? QStringLiteral("已插入 Word，")
                                              : QStringLiteral("Word 里原来没有打开的文档，已新建一个并插入，");
    // The tables hold the two leads as templates, so the hint looked up above is carried
    // into the translation.
    return L(lead + hint) + suffix;
}

// An empty formula is refused before a job exists, so that call leads to a status but to no
// finished().
void WordInsertion::insertIntoWord(std::optional<bool> display, std::optional<bool> roundTrip)
{
    const bool onOwnLine = display.value_or(WordInsertLayouts::isDisplay(m_settings.wordInsertLayout()));
    const QString latex = m_note.latex;
    WordBridge::log(QStringLiteral("insertIntoWord 进入，latex 长度=") + QString::number(Graphemes::countOf(latex)));
    if (latex.isEmpty()) {
        emit status(L(QStringLiteral("还没有公式可插入")));
        return;
    }
    // The display choice is already settled here, while roundTrip is passed on unresolved and
    // meets the setting only in insertEquation().
    Job job{m_settings.wordInsertFormat(), latex, m_note.style, onOwnLine, roundTrip, m_note.historyID,
            m_note.engineName};
    // The queue is tested as well as m_job because finish() clears m_job before it emits
    // finished(). A request made from that signal would otherwise overtake those already waiting.
    if (m_job || !m_waiting.empty()) {
        WordBridge::log(QStringLiteral("上一次插入还没结束，这次排在它后面"));
        m_waiting.push_back(std::move(job));
        return;
    }
    // Set before the signal, so that a listener reading isInserting() sees true, and before run(),
    // which dereferences it.
    m_job = std::move(job);
    emit isInsertingChanged();
    run();
}

// Needs m_job to be set. Only the native format is checked against what OMML can express; a PNG or
// SVG setting goes straight to the picture.
void WordInsertion::run()
{
    const WordInsertFormat format = m_job->format;
    if (format != WordInsertFormat::native) {
        insertPicture(format, false);
    } else if (OMML::canRepresentFaithfully(m_job->latex)) {
        insertEquation();
    } else {
        WordBridge::log(QStringLiteral("公式含 OMML 无法表达的命令，插入格式降级为 SVG：")
                        + Graphemes::firstOf(m_job->latex, loggedLatexLength));
        // The flag changes nothing but the success status. Should this picture fail before Word is
        // asked, the native equation is still tried, lossy as it may be.
        insertPicture(WordInsertFormat::svg, true);
    }
}

// Two asynchronous steps: the renderer's answer arrives on the main thread, which then starts a
// worker to build the package and drive Word.
void WordInsertion::insertPicture(WordInsertFormat format, bool degraded)
{
    // The callbacks and the worker hold this copy, so none of them reads m_job from another
    // thread.
    const Job job = *m_job;
    whenFinished(this, m_renderSVG(job.style.styled(job.latex), renderTimeout, job.latex),
                 [this, job, format, degraded](const QFuture<std::optional<FormulaImage::Rendered>>& done) {
        // Folds two failures into one: a future that gave no result and a renderer that answered
        // with no picture.
        const std::optional<FormulaImage::Rendered> rendered = resultOf(done).value_or(std::nullopt);
        if (!rendered) {
            WordBridge::log(QStringLiteral("SVG 渲染失败，回退到原生公式"));
            insertEquation();
            return;
        }
        using Outcome = PictureOutcome;
        // The worker shares ownership of the facade, which therefore outlives this object if it is
        // destroyed while Word is still busy.
        std::shared_ptr<const WordFacade> word = m_word;
        const FormulaImage::Rendered picture = *rendered;
        whenFinished(this, QtConcurrent::run([word, picture, format, job]() -> Outcome {
            const auto built = WordPackage::picture({job.latex, job.style, job.display}, picture, format);
            if (!built) {
                WordBridge::log(built.error().step == WordPackage::PictureFailure::Step::bitmap
                                    ? QStringLiteral("公式 PNG 光栅化失败")
                                    : QStringLiteral("图片插入异常：") + built.error().description);
                return {};
            }
            const auto prepared = WordExport::place(built->docx);
            if (!prepared) {
                WordBridge::log(QStringLiteral("图片插入异常：") + prepared.error().localizedDescription());
                return {};
            }
            const auto inserted = word->insertPackage(prepared->path);
            // The placed file is removed whether Word took it or not, since insertPackage() has
            // answered by now.
            QFile::remove(prepared->path);
            if (inserted)
                return {*inserted, std::nullopt};
            WordBridge::log(QStringLiteral("图片插入异常：") + inserted.error().errorDescription());
            if (inserted.error().kind == WordBridge::BridgeError::Kind::wordNotInstalled)
                return {}; // Word was never asked
            // Other errors may come after Word has begun to act, so they are reported as final and
            // the equation is not tried.
            return {std::nullopt, Failure::of(inserted.error())};
        }), [this, job, format, degraded](const QFuture<Outcome>& placed) {
            const Outcome outcome = resultOf(placed).value_or(Outcome{});
            if (outcome.documentsBefore) {
                emit status(pictureStatus(*outcome.documentsBefore, format, pointSize(job.style), degraded));
                finish();
            } else if (outcome.wordFailure) {
                fail(*outcome.wordFailure);
            } else {
                WordBridge::log(QStringLiteral("图片插入失败，回退到原生公式"));
                insertEquation();
            }
        });
    });
}

// Starts from run() or as the fallback of insertPicture(); in both cases m_job is still the same
// request, so its place in the queue is kept.
void WordInsertion::insertEquation()
{
    const Job job = *m_job;
    // Read here on the main thread and handed over as a plain bool, so the worker does not touch
    // the settings.
    const bool wanted = job.roundTrip.value_or(m_settings.wordRoundTrip());
    using Outcome = EquationOutcome;
    std::shared_ptr<const WordFacade> word = m_word;
    whenFinished(this, QtConcurrent::run([word, job, wanted]() -> Outcome {
        Outcome outcome;
        const auto built = WordPackage::equation({job.latex, job.style, job.display, wanted, job.historyID, job.engine});
        // A build error is wrapped in the same type as a placing error, so the one check below
        // handles both.
        auto prepared = built ? WordExport::place(built->docx, built->warnings)
                              : Expected<WordExport::Prepared, WordExport::Error>(built.error());
        if (built) {
            outcome.linked = built->linked;
            outcome.linkTooLong = built->linkTooLong;
        }
        if (!prepared) {
            const auto& bridge = prepared.error().bridge();
            // Only a bridge error can carry the denied permission; other errors keep the flag
            // false and give just their text.
            outcome.failure = bridge ? Failure::of(*bridge) : Failure{prepared.error().localizedDescription()};
            return outcome;
        }
        outcome.warnings = prepared->warnings;
        const auto inserted = word->insertPackage(prepared->path);
        QFile::remove(prepared->path);
        if (inserted)
            outcome.documentsBefore = *inserted;
        else
            outcome.failure = Failure::of(inserted.error());
        return outcome;
    }), [this](const QFuture<Outcome>& placed) {
        const std::optional<Outcome> outcome = resultOf(placed);
        // Success is judged by documentsBefore alone, so a missing result and a reported failure
        // end in the same branch.
        if (!outcome || !outcome->documentsBefore) {
            // A worker that gave nothing back has failed without a word of its own.
            fail(outcome && outcome->failure ? *outcome->failure : Failure{WordBridge::BridgeError::scriptFailed({}).errorDescription()});
            return;
        }
        emit status(equationStatus(*outcome->documentsBefore, outcome->linked, outcome->warnings, outcome->linkTooLong));
        finish();
    });
}

// The order matters: the LaTeX is on the clipboard before the status says it was copied, and
// finish() comes last because it clears the m_job read here.
void WordInsertion::fail(const Failure& failure)
{
    WordBridge::log(QStringLiteral("插入失败分支：") + failure.message);
    emit alert(failure.message);
    // The formula that failed, even when the editor has moved on while Word was asked.
    FormulaExporter::putTextOnClipboard(m_job->latex);
    emit status(failureStatus(failure.message, failure.permissionDenied), StatusTone::failure);
    finish();
}

// With permission denied the message is left out in favour of the way that needs none; the alert
// has already shown it.
QString WordInsertion::failureStatus(const QString& message, bool permissionDenied)
{
    if (permissionDenied)
        return L(QStringLiteral("已复制 LaTeX；也可以直接在 Word 的 Quillex 选项卡里点「插入」，那条路不需要授权"));
    return L(QStringLiteral("插入没成功，LaTeX 已复制（") + message + QStringLiteral("）"));
}

// Called once at the end of each insertion, after its status. Nothing may read the old job after
// this.
void WordInsertion::finish()
{
    // Cleared before the signal, so that a slot asking for a new insertion can start it at once
    // when nobody waits.
    m_job.reset();
    emit finished();
    if (m_job)
        return; // taken up by a request made from the signal
    if (!m_waiting.empty()) {
        // Still inserting: the next request runs, so there is no change to announce.
        m_job = std::move(m_waiting.front());
        // The moved-from entry leaves the queue before run(), so m_waiting holds only requests
        // that have not begun.
        m_waiting.pop_front();
        run();
        return;
    }
    // Reached only with no job and an empty queue, so listeners now read false.
    emit isInsertingChanged();
}
