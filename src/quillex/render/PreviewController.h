#pragma once

#include "core/PreviewStyle.h"
#include "render/PreviewSurface.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <map>
#include <optional>

// Drives the live preview: owns the preview style, debounces the editor's changes and
// sends the page's script calls to a page (its surface) it does not own. Also answers the
// snapshot and MathML requests of the application model. Main thread only.
//
// MathJax cannot be interrupted: a text the page cannot typeset within renderBudgetMs is
// given up, the render process ended with it and the page loaded again. The preview then
// says that the formula is too long to preview and never sends that text again; the next
// different text renders. A render process that dies on its own is brought back and its
// text sent again once; the text it died typesetting, or died with twice, is given up and
// the page brought back once more to say so; after that only for the next text.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    explicit PreviewController(QObject* parent = nullptr);

    // When a text reaches the page: typing waits for a pause, so that only the last text of
    // a burst of edits is rendered (and not at all when the page is still typesetting that
    // very text); a text set whole (a recognition, an entry) goes at once.
    enum class Timing { afterPause, now };

    void render(const QString& tex, Timing timing = Timing::afterPause);
    // Size, colour and slanted digits are applied by the page; the letter style and bold
    // digits change the rewritten LaTeX and render again at once.
    void setStyle(const PreviewStyle& style);
    const PreviewStyle& style() const { return style_; }
    // Sends the page its own words (placeholder, failure prefix, too long) in the language
    // now in force.
    void retranslate();

    // Binds the preview's page and loads the preview into it.
    void attach(PreviewSurface* surface);
    // A formula the offscreen renderer gave up: MathJax could not typeset it in its time in
    // the render process the preview shares, so the preview says so instead of trying.
    void refuse(const QString& tex);

    // A picture of the whole preview as shown; a null image when there is none (also while
    // the preview says the formula is too long).
    QFuture<QImage> snapshot();
    // Display MathML of tex from the preview's own page; "" when none came.
    QFuture<QString> mathML(const QString& tex);

    // s as a JSON string literal (with its quotes) for use inside a script text.
    static QString jsLiteral(const QString& s);
    // The page's address with its own words, in the language in force, in its query.
    static QUrl pageUrlWithTexts(const QUrl& page);
    // Past this length no page is asked to typeset a formula (the preview, exports, Word's
    // pictures). MathJax takes about a second and a half for 6,000 characters on a busy
    // machine, and more than linearly longer after that: a longer formula would only run
    // out of its time, and one of 800 KB holds its renderer for minutes and over a gigabyte.
    static constexpr qsizetype longestFormula = 10000;
    static bool tooLongToRender(const QString& tex) { return tex.size() > longestFormula; }

    PreviewSurface* attachedSurface() const { return surface_.data(); }
    bool isReady() const { return isReady_; }
    QString pendingTeX() const { return pendingTeX_; }
    // A render waits for the pause after the last edit.
    bool isWaitingToRender() const { return debounce_.isActive(); }
    QString lastTeX() const { return lastTeX_; }
    // The preview says that the formula it was given is too long to preview.
    bool showsTooLong() const { return showsTooLong_; }
    // The page has not yet shown what it was last given (a formula typesetting, its words
    // queued behind one, a page coming back with it).
    bool isWaitingForPage() const { return waiting_; }
    // That wait has lasted longer than a moment: the page cannot say so itself, since a
    // typeset holds its script and its painting until it ends, so the view shows it.
    bool isSlow() const { return isSlow_; }

    static constexpr int debounceMs = 250;
    // A short formula answers well within it, so its render never flashes a wait.
    static constexpr int slowAfterMs = 300;
    // How long the page may typeset one text, as long as an export may take.
    static constexpr int renderBudgetMs = 4000;
    // How long a text may wait for the page to take it when no typeset of the preview's own
    // holds the page: longer than any render of the offscreen renderer in the same process,
    // which gives up its own text first. Past it the page is taken for hung.
    static constexpr int takeWithinMs = 6000;
    static constexpr int snapshotDelayMs = 120;
    // How long a MathML request waits for the page's answer.
    static constexpr int mathMLWithinMs = 1200;

signals:
    // Every script text sent to the page, in order.
    void scriptSent(const QString& script);
    // A load of the page ended, well or not.
    void pageLoadFinished(bool ok);
    // A text was given up: it could not be typeset in its time, or the render process died
    // while typesetting it.
    void gaveUp(const QString& tex);
    void slowChanged(bool slow);

private:
    void apply(const QString& tex);
    void beginWait();
    void endWait();
    void setSlow(bool slow);
    void onTypesetStarted(quint64 serial);
    void onTypesetEnded(quint64 serial);
    void onTypesetShown(quint64 serial);
    void giveUp(const QString& tex);
    void giveUpTypesetting();
    void onTakeOverdue();
    void endRenderProcess();
    void onRenderProcessEnded();
    void pushStyle();
    void evaluate(const QString& script);
    void onLoadFinished(bool ok);
    void loadPage();
    void forgetRenders();

    QPointer<PreviewSurface> surface_;
    bool isReady_ = false;
    bool loading_ = false;
    QString pendingTeX_;
    QTimer debounce_;
    PreviewStyle style_ = PreviewStyle::standard();
    QString lastTeX_;

    // Renders sent that the page has not ended yet, by serial; the page starts only the
    // newest it has taken.
    std::map<quint64, QString> sent_;
    quint64 sentRenders_ = 0;
    struct Typesetting
    {
        quint64 serial = 0;
        QString tex;
    };
    std::optional<Typesetting> typesetting_;
    QTimer budget_;
    QTimer take_;
    // The last text given up, never sent again.
    QString givenUp_;
    bool showsTooLong_ = false;
    bool waiting_ = false;
    bool isSlow_ = false;
    QTimer slowTimer_;
    // The render process is being ended on purpose; the page loads again once it has gone.
    bool ending_ = false;
    // Times the page was brought back after a death of its own for the current text: with
    // the text, then to say it was given up; not again until the next text.
    static constexpr int maxComebacks = 2;
    int comebacks_ = 0;
};
