/*
 * Builds one QMainWindow that outlives its closings and wires it to the model. A move or resize
 * restarts a single-shot timer whose timeout writes the geometry to the user defaults; closing and
 * destruction write a pending one at once, and the next construction reads it. Closing also queues
 * the hand-back of a formula being edited from Word. A filter on the whole application catches
 * Ctrl+V in two steps, first the shortcut override, then the key press, and offers the press to
 * the picture reader.
 */
#include "shell/MainWindowController.h"

#include "core/UserDefaults.h"
#include "model/AppModel.h"
#include "model/PictureReader.h"
#include "model/WordHandoffPublisher.h"
#include "settings/SettingsView.h"
#include "views/ContentView.h"
#include "views/SettingsSheetHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

namespace {

// Announces its closing; the window itself is kept for the next showing.
class MainWindow : public QMainWindow
{
public:
    std::function<void()> onClose;
    std::function<void()> onFrameChange;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QMainWindow::closeEvent(event);
        // An ignored close leaves the window open, so it must not count as one.
        if (event->isAccepted() && onClose)
            onClose();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMainWindow::moveEvent(event);
        if (onFrameChange)
            onFrameChange();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMainWindow::resizeEvent(event);
        if (onFrameChange)
            onFrameChange();
    }
};

} // namespace

MainWindowController::MainWindowController(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
    // The sheet the main window presents while the model asks for the settings.
    SettingsSheetHost::contentFactory() = [](AppModel& shown, QWidget* sheet) -> QWidget* {
        return new SettingsView(shown, sheet);
    };
    auto window = std::make_unique<MainWindow>();
    window->setObjectName(QStringLiteral("QuillexMainWindow"));
    window->setWindowTitle(QStringLiteral("Quillex"));
    // m_window owns the window, so Qt must not delete it when it closes.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_content = new ContentView(model, window.get());
    window->setCentralWidget(m_content);
    window->setMinimumSize(minContentWidth, minContentHeight);
    window->onClose = [this] { windowWillClose(); };
    m_window = std::move(window);

    restoreFrame();

    // Frame changes come in bursts while the user drags; the last one is kept.
    m_saveFrame.setSingleShot(true);
    // Each move or resize starts the wait over: events at 0, 200 and 400 ms give one write, at 900
    // ms.
    m_saveFrame.setInterval(500);
    connect(&m_saveFrame, &QTimer::timeout, this, &MainWindowController::saveFrame);
    static_cast<MainWindow*>(m_window.get())->onFrameChange = [this] { m_saveFrame.start(); };

    // F10 opens the first menu, as on every Linux desktop; Alt+letter comes with the titles.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), m_window.get());
    // The bar is looked up at each press, so one set later is found. menuBar() makes an empty bar
    // when there is none, and first() needs at least one action.
    connect(menuKey, &QShortcut::activated, this, [this] {
        QMenuBar* bar = m_window->menuBar();
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().first());
    });

    qApp->installEventFilter(this);
}

// A timer still running would die with the object and lose the last frame, so it is written while
// m_window still exists.
MainWindowController::~MainWindowController()
{
    qApp->removeEventFilter(this);
    if (m_saveFrame.isActive())
        saveFrame();
}

// Takes over the stored size, but uses the stored position only to find the screen. "100 50 1240
// 760" has its centre at (719, 429): the window gets 1240 by 760 in the middle of the screen
// holding that point, or of the primary screen when none does. Anything but four whole numbers, or
// a size under the minimum, gives the default size on the primary screen.
void MainWindowController::restoreFrame()
{
    QSize size(defaultWidth, defaultHeight);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString stored = UserDefaults::standard().string(QString::fromLatin1(frameKey)).value_or(QString());
    const QStringList parts = stored.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 4) {
        bool ok[4];
        const QRect frame(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && frame.width() >= minContentWidth && frame.height() >= minContentHeight) {
            size = frame.size();
            if (QScreen* saved = QGuiApplication::screenAt(frame.center()))
                screen = saved;
        }
    }
    m_window->resize(size);
    // Centred on its screen, also after a restored frame.
    if (screen) {
        QRect geometry = m_window->geometry();
        geometry.moveCenter(screen->availableGeometry().center());
        m_window->move(geometry.topLeft());
    }
}

void MainWindowController::saveFrame()
{
    // These geometries are not the normal one; the frame stored before stays.
    if (m_window->isMinimized() || m_window->isMaximized() || m_window->isFullScreen())
        return;
    const QRect frame = m_window->geometry();
    UserDefaults::standard().setString(QString::fromLatin1(frameKey), QStringLiteral("%1 %2 %3 %4")
                                                                          .arg(frame.x())
                                                                          .arg(frame.y())
                                                                          .arg(frame.width())
                                                                          .arg(frame.height()));
}

void MainWindowController::windowWillClose()
{
    if (m_saveFrame.isActive()) {
        m_saveFrame.stop();
        saveFrame();
    }
    // Once per close, after the close itself has gone through.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_model.editingFromWord())
                m_model.wordHandoff().saveEditedFormulaToWord();
        },
        Qt::QueuedConnection);
}

bool MainWindowController::isPasteKey(const QKeyEvent* event)
{
    if (event->isAutoRepeat() || event->key() != Qt::Key_V)
        return false;
    const Qt::KeyboardModifiers relevant =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Ctrl+Shift+V leaves two bits set and fails here, so it stays with its own menu item.
    return relevant == Qt::ControlModifier;
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Key events pass the filter for the QWindow too; only widgets go on, which the cast to
    // QWidget below relies on.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isPasteKey(key) || !m_window->isVisible())
        return false;
    if (static_cast<QWidget*>(watched)->window() != m_window.get())
        return false; // a dialog or panel has the keyboard
    if (type == QEvent::ShortcutOverride) {
        // Keeps the menu's Paste shortcut out of it: the key arrives as a key press.
        event->accept();
        return true;
    }
    // True ends the key here; false lets the focused widget have it for its own paste.
    return m_model.pictureReader().pasteImageFromClipboard();
}
