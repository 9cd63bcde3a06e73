#pragma once

#include "core/PreviewStyle.h"
#include "render/PreviewSurface.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

// Drives the live preview: owns the preview style, debounces the editor's changes and
// sends the page's script calls to a page (its surface) it does not own. Also answers the
// snapshot and MathML requests of the application model. Main thread only.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    explicit PreviewController(QObject* parent = nullptr);

    // When a text reaches the page: typing waits for a pause, so that only the last text of
    // a burst of edits is rendered; a text set whole (a recognition, an entry) goes at once.
    enum class Timing { afterPause, now };

    // Live render. A render still running on the page for an older text when this one is
    // sent is abandoned (its render process ended and the page loaded again).
    void render(const QString& tex, Timing timing = Timing::afterPause);
    // Size, colour and slanted digits are applied by the page; the letter style and bold
    // digits change the rewritten LaTeX and render again at once.
    void setStyle(const PreviewStyle& style);
    const PreviewStyle& style() const { return style_; }
    // Sends the page its own words (placeholder, failure prefix) in the language now in force.
    void retranslate();

    // Binds the preview's page and loads the preview into it.
    void attach(PreviewSurface* surface);

    // A picture of the whole preview as shown; a null image when there is none.
    QFuture<QImage> snapshot();
    // Display MathML of tex from the preview's own page; "" when none came.
    QFuture<QString> mathML(const QString& tex);

    // s as a JSON string literal (with its quotes) for use inside a script text.
    static QString jsLiteral(const QString& s);

    PreviewSurface* attachedSurface() const { return surface_.data(); }
    bool isReady() const { return isReady_; }
    QString pendingTeX() const { return pendingTeX_; }
    // A render waits for the pause after the last edit.
    bool isWaitingToRender() const { return debounce_.isActive(); }
    QString lastTeX() const { return lastTeX_; }

    static constexpr int debounceMs = 250;
    // How long the page may leave a newer text untaken before the render it is busy with is
    // abandoned (MathJax cannot be interrupted, and a long formula takes it minutes).
    static constexpr int abandonAfterMs = 1000;
    static constexpr int snapshotDelayMs = 120;
    static constexpr int mathMLPollMs = 60;
    static constexpr int mathMLPolls = 20;

signals:
    // Every script text sent to the page, in order.
    void scriptSent(const QString& script);
    // A load of the page ended, well or not.
    void pageLoadFinished(bool ok);

private:
    void apply(const QString& tex);
    void abandonIfUntaken();
    void onRenderProcessEnded();
    void pushStyle();
    void evaluate(const QString& script);
    void onLoadFinished(bool ok);
    void loadPage();

    QPointer<PreviewSurface> surface_;
    bool isReady_ = false;
    QString pendingTeX_;
    QTimer debounce_;
    PreviewStyle style_ = PreviewStyle::standard();
    QString lastTeX_;
    // Renders sent, and the newest the page has taken.
    quint64 sentRenders_ = 0;
    quint64 takenRenders_ = 0;
    QTimer abandon_;
    bool abandoning_ = false;
};
