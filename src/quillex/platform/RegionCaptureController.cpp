/*
 * Runs one screen capture at a time, from the overlays to the finished picture. begin() stores the
 * completion and puts an overlay on each screen, whose callbacks lead to finish() or cancel().
 * finish() takes the overlays down, waits, reads the rectangle and passes the picture to
 * deliver(), with one more attempt if it looks blank. m_settling covers the time between the
 * overlays and the delivery, and m_didFinish keeps a request from being answered twice.
 */
#include "platform/RegionCaptureController.h"

#include "core/Scheduler.h"
#include "l10n/L10n.h"
#include "platform/RegionCaptureSelectionView.h"
#include "platform/ScreenGrabber.h"
#include "ui/AlertLayout.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {

// The overlays leave the screen before anything is read.
constexpr std::chrono::milliseconds kSettle{200};
// A blank picture is usually one taken before the screen was redrawn.
constexpr std::chrono::milliseconds kRetry{350};
constexpr int kBlankSide = 64;
constexpr int kBlankLumaRange = 12;

} // namespace

void RegionCaptureController::DeleteLater::operator()(QObject* object) const
{
    // An overlay may be closed from inside its own event handler.
    object->deleteLater();
}

RegionCaptureController& RegionCaptureController::shared()
{
    // Owned by the application object; lives until the process ends.
    static QPointer<RegionCaptureController> instance;
    // The pointer turns null when the application object deletes the controller, so a later
    // application object gets a new one.
    if (!instance) {
        instance = new RegionCaptureController(QCoreApplication::instance());
        // Takes the overlays down while the application still exists; closeAll() does not call the
        // completion.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, instance,
                         &RegionCaptureController::closeAll);
    }
    return *instance;
}

RegionCaptureController::RegionCaptureController(QObject* parent)
    : RegionCaptureController(std::make_unique<ScreenGrabber>(), parent)
{
}

// The scheduler is held by reference, so one passed in must outlive the controller.
RegionCaptureController::RegionCaptureController(std::unique_ptr<ScreenGrabber> grabber, QObject* parent,
                                                 Scheduler* scheduler)
    : QObject(parent)
    , m_grabber(std::move(grabber))
    , m_scheduler(scheduler ? *scheduler : Scheduler::standard())
{
}

RegionCaptureController::~RegionCaptureController()
{
    closeAll();
}

// The pointers stay owned by m_windows and should not be kept past closeAll(), which schedules the
// overlays for deletion.
QList<SelectionView*> RegionCaptureController::windows() const
{
    QList<SelectionView*> list;
    for (const auto& window : m_windows)
        list.append(window.get());
    return list;
}

void RegionCaptureController::begin(Completion completion)
{
    // Also while the previous request is settling: its picture must not go to this one.
    if (!m_windows.empty() || m_settling)
        return;
    m_completion = std::move(completion);
    m_didFinish = false;
    if (!ensureScreenPermission())
        return;

    // Deletion of an overlay is deferred, so it can outlive the controller; its callbacks check
    // this pointer before they call back.
    QPointer<RegionCaptureController> self(this);
    for (QScreen* screen : QGuiApplication::screens()) {
        // The screen is grabbed before its own overlay is shown, so that overlay is not in the
        // picture.
        std::unique_ptr<SelectionView, DeleteLater> view(new SelectionView(screen, m_grabber->grabScreen(screen)));
        view->onFinish = [self, screenRef = QPointer<QScreen>(screen)](const QRectF& rect) {
            if (self)
                self->finish(rect, screenRef);
        };
        view->onCancel = [self] {
            if (self)
                self->cancel();
        };
        view->show();
        m_windows.push_back(std::move(view));
    }
    if (!m_windows.empty())
        m_windows.front()->makeKey();
}

void RegionCaptureController::cancel()
{
    closeAll();
    if (m_didFinish)
        return;
    m_didFinish = true;
    // The completion is moved out of the member before it runs, so it may call begin() again
    // without its new request being overwritten.
    if (Completion completion = std::exchange(m_completion, {}))
        completion(QImage());
}

void RegionCaptureController::closeAll()
{
    // Hiding comes first because clearing the list only schedules the deletion; the overlays would
    // otherwise stay visible until a later turn of the event loop.
    for (const auto& window : m_windows)
        window->hide();
    m_windows.clear();
}

void RegionCaptureController::finish(const QRectF& rect, QScreen*)
{
    // The overlays go whatever happens next.
    closeAll();
    if (m_didFinish || m_settling)
        return;
    // Stays set through both waits, up to 550 ms plus the captures, so that begin() drops new
    // requests until deliver() runs.
    m_settling = true;
    m_scheduler.after(kSettle, this, [this, rect] {
        const QImage image = m_grabber->capture(rect);
        // A null image means the read failed and is delivered at once. Only a blank one is tried
        // again, and the second picture is delivered even if blank, since the user may have framed
        // an empty area.
        if (image.isNull() || !isEffectivelyBlank(image)) {
            deliver(image);
            return;
        }
        m_scheduler.after(kRetry, this, [this, rect] { deliver(m_grabber->capture(rect)); });
    });
}

void RegionCaptureController::deliver(const QImage& image)
{
    // Cleared before the completion runs, or a begin() called from inside it would be dropped.
    m_settling = false;
    if (m_didFinish)
        return;
    m_didFinish = true;
    if (Completion completion = std::exchange(m_completion, {}))
        completion(image);
}

bool RegionCaptureController::isEffectivelyBlank(const QImage& image)
{
    if (image.isNull())
        return false;
    // Each side is limited on its own and never enlarged: 1000 x 20 becomes 64 x 20. The lost
    // proportions do not matter for a brightness range.
    const int w = std::min(image.width(), kBlankSide);
    const int h = std::min(image.height(), kBlankSide);
    // Area averaging: a thin stroke still darkens the pixel it falls into.
    const QImage small = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (small.isNull())
        return false;
    int lowest = 255;
    int highest = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* row = small.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* px = row + x * 4;
            // The weights add up to 1000, so a grey of 240 gives luma 240. In this format the
            // bytes are red, green, blue, alpha on every machine.
            const int luma = px[3] == 0 ? 0 : (299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000;
            lowest = std::min(lowest, luma);
            highest = std::max(highest, luma);
        }
    }
    // White at 255 with grey at 240 differs by 15 and counts as content; with 250 the range is 5
    // and the picture is blank. One flat colour, black included, gives 0.
    return highest - lowest < kBlankLumaRange;
}

// Asks the grabber anew on each call and remembers no answer. When reading is not possible, it
// returns only after the user has closed the alert, which names other ways to bring in an image.
bool RegionCaptureController::ensureScreenPermission()
{
    if (m_grabber->isAvailable())
        return true;
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Quillex"), L(QStringLiteral("无法截取屏幕")),
                      QMessageBox::Ok);
    alert.setInformativeText(L(QStringLiteral(
        "当前桌面会话不允许应用读取屏幕画面（例如 Wayland 会话）。\n"
        "可以用 Ctrl+V 粘贴图片、直接把图片拖进窗口，或用 Ctrl+O 打开图片文件。")));
    AlertLayout::apply(alert);
    alert.exec();
    return false;
}
