/*
 * Keeps a Word package of the current formula ready, so that handing it to Word needs no build at
 * that moment. Edits are debounced, then publishWordHandoff() takes a snapshot as a Job and builds
 * an equation or a picture off the main thread; finishBuild() publishes the result only if its
 * signature is still the wanted one. m_handoffSignature names the package wanted, m_building the
 * build awaited and m_publishedSignature what was written last. Callers who need the package wait
 * in m_waiters until settle() releases them, and saveEditedFormulaToWord() uses this to hand back
 * a fresh formula.
 */
#include "model/WordHandoffPublisher.h"

#include "core/FutureWatch.h"
#include "core/Graphemes.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "l10n/L10n.h"
#include "model/NoteOnScreen.h"
#include "model/WordInsertion.h"
#include "render/FormulaImage.h"
#include "stores/AppSettings.h"
#include "word/AddinState.h"
#include "word/WordExport.h"
#include "word/WordFacade.h"
#include "word/WordHost.h"
#include "word/WordPackage.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// What one publication builds, taken when it starts.
struct WordHandoffPublisher::Job
{
    // Compared with m_handoffSignature when the build lands, to tell whether this job is still the
    // one wanted.
    QString signature;
    QString latex;
    PreviewStyle style;
    WordInsertFormat format = WordInsertFormat::native;
    WordInsertLayout layout = WordInsertLayout::inlineText;
    bool roundTrip = false;
    std::optional<QUuid> historyID;
    QString engine;

    // Every layout except inline text counts as display.
    bool display() const { return layout != WordInsertLayout::inlineText; }
    // Counted in graphemes, so a letter with a combining accent is one character although it takes
    // several UTF-16 units.
    qsizetype characters() const { return Graphemes::countOf(latex); }
    WordPackage::Request request() const { return {latex, style, display(), roundTrip, historyID, engine}; }
};

// A built package with its stamp, or the log line of the step that failed.
struct WordHandoffPublisher::Outcome
{
    QByteArray docx;
    WordHandoff::Stamp stamp;
    // When this is set the other two fields are left empty and must not be published.
    std::optional<QString> failure;
};

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

WordHandoffPublisher::WordHandoffPublisher(const NoteOnScreen& note, const AppSettings& settings,
                                           ModelServices::SVGRenderer renderSVG, std::shared_ptr<WordFacade> word,
                                           QObject* parent)
    : QObject(parent), m_note(note), m_settings(settings), m_renderSVG(std::move(renderSVG)), m_word(std::move(word))
{
}

WordInsertFormat WordHandoffPublisher::formatInUse(WordInsertFormat setting, const QString& latex)
{
    return WordPackage::formatInUse(setting, latex);
}

// Joins what decides the look of the package into one comparable text. A style without a colour
// and with all four flags off gives "-|false|false|false|false" after the font size. Something new
// that changes the package has to be added here, or a change to it alone would count as unchanged
// and start no build.
QString WordHandoffPublisher::signature(WordInsertFormat formatInUse, bool roundTrip, const QString& latex,
                                        const PreviewStyle& style, WordInsertLayout layout)
{
    return QStringList{
        WordInsertFormats::rawValue(formatInUse),
        boolText(roundTrip),
        QString::number(qHash(latex)),
        FormulaImage::shortestDecimal(style.fontSize),
        style.colorHex.value_or(QStringLiteral("-")),
        boolText(style.lettersItalic),
        boolText(style.lettersBold),
        boolText(style.digitsItalic),
        boolText(style.digitsBold),
        WordInsertLayouts::rawValue(layout),
    }.join(QLatin1Char('|'));
}

// Built from the same inputs as a job's signature, including the fallback format, so that
// handBack() can compare the two directly.
QString WordHandoffPublisher::currentSignature() const
{
    const QString& latex = m_note.latex;
    return signature(formatInUse(m_settings.wordInsertFormat(), latex), m_settings.wordRoundTrip(), latex, m_note.style,
                     m_settings.wordInsertLayout());
}

void WordHandoffPublisher::scheduleWordHandoff()
{
    // Each call outdates the timers before it, so a burst of edits publishes once, after the last.
    // It is raised before the empty check, so clearing the note also stops a publication already
    // scheduled.
    const quint64 generation = ++m_generation;
    if (m_note.latex.isEmpty()) {
        // With no wanted signature, a build that lands later matches nothing and is not published.
        m_handoffSignature.clear();
        m_publishedSignature.clear();
        m_word->handoff().clear();
        settle(); // a build still running is outdated now
        return;
    }
    m_word->scheduler().after(debounce, this, [this, generation] {
        if (generation == m_generation)
            publishWordHandoff();
    });
}

void WordHandoffPublisher::publishWordHandoff(std::function<void()> done)
{
    // Queued before the early returns below, because each of them that calls settle() has to
    // release this caller too.
    if (done)
        m_waiters.append(std::move(done));
    const QString latex = m_note.latex;
    if (latex.isEmpty()) {
        settle();
        return;
    }
    // Without the add-in nobody takes the package, and building it (a picture is typeset in
    // the renderer the preview shares) would only hold up the preview. The signature stays
    // unset: the first publication after an installation builds.
    if (!WordBridge::AddinState::installed()) {
        settle();
        return;
    }
    const AppSettings& settings = m_settings;
    const WordInsertFormat format = formatInUse(settings.wordInsertFormat(), latex);
    if (format != settings.wordInsertFormat())
        WordBridge::log(QStringLiteral("公式含 OMML 无法表达的命令，预置文件降级为 SVG：")
                        + Graphemes::firstOf(latex, WordInsertion::loggedLatexLength));
    Job job{signature(format, settings.wordRoundTrip(), latex, m_note.style, settings.wordInsertLayout()),
            latex,
            m_note.style,
            format,
            settings.wordInsertLayout(),
            settings.wordRoundTrip(),
            m_note.historyID,
            m_note.engineName};
    // If the same package is still being built, the waiter stays queued and finishBuild() releases
    // it. If that build is over, nothing would release it later, so it is settled here.
    if (job.signature == m_handoffSignature) {
        // Unchanged: nothing to build, though the build for it may still be running.
        if (m_building != job.signature)
            settle();
        return;
    }
    // Both are set before the build starts. An older build that lands from now on fails the
    // signature check and leaves the waiters to this one.
    m_handoffSignature = job.signature;
    m_building = job.signature;
    if (format == WordInsertFormat::native)
        buildEquation(job);
    else
        buildPicture(job);
}

void WordHandoffPublisher::buildEquation(const Job& job)
{
    // The job is captured by value, so the pool thread works on its own snapshot while the note
    // and settings may change on the main thread.
    whenFinished(this, QtConcurrent::run([job]() -> Outcome {
        const auto equation = WordPackage::equation(job.request());
        if (!equation)
            return {{}, {}, QStringLiteral("预置 Word 插入文件失败：") + equation.error().localizedDescription()};
        // An equation has no picture, so its stamp carries zero points and an empty colour;
        // buildPicture() fills these from the picture it built.
        return {equation->docx,
                {QStringLiteral("omml"), job.display(), WordInsertLayouts::code(job.layout), 0, QString(), job.characters()},
                std::nullopt};
    }), [this, job](const QFuture<Outcome>& built) {
        finishBuild(job, resultOf(built).value_or(Outcome{{}, {}, QStringLiteral("预置 Word 插入文件失败：")}));
    });
}

void WordHandoffPublisher::buildPicture(const Job& job)
{
    // Two stages: the renderer typesets the SVG, then the pool turns it into a package. The job is
    // checked between them, since the formula may have changed during the first.
    whenFinished(this, m_renderSVG(job.style.styled(job.latex), WordPackage::renderTimeout, job.latex),
                 [this, job](const QFuture<std::optional<FormulaImage::Rendered>>& done) {
        const std::optional<FormulaImage::Rendered> rendered = resultOf(done).value_or(std::nullopt);
        if (!rendered) {
            finishBuild(job, {{}, {}, QStringLiteral("预置 Word 文件：SVG 渲染失败")});
            return;
        }
        if (job.signature != m_handoffSignature) {
            // The empty outcome names no failure, yet it is not published: finishBuild() finds the
            // same mismatch. The call is still made so that buildFinished goes out.
            finishBuild(job, {}); // overtaken: rasterising it would be wasted
            return;
        }
        whenFinished(this, QtConcurrent::run([job, picture = *rendered]() -> Outcome {
            const auto built = WordPackage::picture(job.request(), picture, job.format);
            if (!built) {
                return {{}, {},
                        built.error().step == WordPackage::PictureFailure::Step::bitmap
                            ? QStringLiteral("预置 Word 文件：PNG 光栅化失败")
                            : QStringLiteral("预置 Word 插入文件失败：") + built.error().description};
            }
            return {built->docx,
                    {WordInsertFormats::rawValue(job.format), job.display(), WordInsertLayouts::code(job.layout), built->points,
                     built->color, job.characters()},
                    std::nullopt};
        }), [this, job](const QFuture<Outcome>& built) {
            finishBuild(job, resultOf(built).value_or(Outcome{{}, {}, QStringLiteral("预置 Word 文件：PNG 光栅化失败")}));
        });
    });
}

void WordHandoffPublisher::finishBuild(const Job& job, const Outcome& outcome)
{
    // An overtaken build skips all of this: it neither writes nor withdraws a package, nor
    // releases waiters, who belong to the newer build.
    if (job.signature == m_handoffSignature) {
        const WordHandoff handoff = m_word->handoff();
        bool written = false;
        bool retry = false;
        if (outcome.failure) {
            WordBridge::log(*outcome.failure);
            retry = true;
        } else {
            written = handoff.publish(outcome.stamp, outcome.docx);
            // A refused write is a failure; with the add-in away or Word not running there
            // is nothing to retry until something changes.
            retry = !written && handoff.canPublish();
        }
        if (written) {
            m_publishedSignature = job.signature;
        } else {
            // Whatever current.docx holds shows an older formula.
            handoff.withdrawCurrent();
            m_publishedSignature.clear();
        }
        // Forgetting the wanted signature makes the next publication of the same formula build
        // again. Without a retry it is kept, and an unchanged formula starts no new build.
        if (retry)
            m_handoffSignature.clear();
        // Comes after m_publishedSignature is updated, because a waiter such as handBack() reads
        // it at once. After a failure it finds the signature empty and reports that there is
        // nothing to hand back.
        if (m_building == job.signature)
            settle();
    }
    // Sent for overtaken and failed builds as well, so it means that a build ended, not that a
    // package was written.
    emit buildFinished();
}

void WordHandoffPublisher::settle()
{
    m_building.reset();
    // The list is emptied before the calls, so a waiter that publishes again joins a new list and
    // does not alter the one being walked.
    const QList<std::function<void()>> waiters = std::exchange(m_waiters, {});
    for (const auto& waiter : waiters)
        waiter();
}

void WordHandoffPublisher::saveEditedFormulaToWord()
{
    const QPointer<WordHandoffPublisher> self(this);
    // The callback may run within this call, when the package is already built or there is nothing
    // to build, or later when the build lands. It runs after failures too, so handBack() checks
    // for itself what was published.
    publishWordHandoff([self] {
        if (self)
            self->handBack();
    });
}

void WordHandoffPublisher::handBack()
{
    // Only a package of the formula as it is now goes back into the document.
    const bool fresh = !m_publishedSignature.isEmpty() && m_publishedSignature == currentSignature();
    // The order matters: a stale package is never promoted, since the freshness test comes first
    // and ends the condition.
    if (!fresh || !m_word->handoff().promoteToPending()) {
        emit status(L(QStringLiteral("还没有可回写的公式")));
        return;
    }
    emit handedBack();
    emit status(L(QStringLiteral("已交回 Word")));
    if (m_onReturnToWord)
        m_onReturnToWord();
    WordHost& host = m_word->host();
    if (host.isRunning())
        host.activate();
    // The second nudge is scheduled from inside the first, so its delay counts from the first
    // nudge and not from the hand-back.
    m_word->scheduler().after(firstNudgeDelay, this, [this] {
        m_word->nudge().nudge(1);
        m_word->scheduler().after(secondNudgeDelay, this, [this] { m_word->nudge().nudge(1); });
    });
}
