#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>

#include <memory>

class AppModel;
class ContentView;
class QKeyEvent;
class QMainWindow;

// Owns the application's one main window: builds it around the main view, keeps its size
// across launches, gives Ctrl+V to the model's picture paste before anything else sees it,
// and hands a formula taken from Word back when the window closes. Closing only hides the
// window; it is shown again later. Main thread only.
class MainWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int minContentWidth = 1180;
    static constexpr int minContentHeight = 640;
    static constexpr int defaultWidth = 1240;
    static constexpr int defaultHeight = 760;
    // The user-defaults key of the saved frame ("x y w h").
    static constexpr const char* frameKey = "QuillexMainWindowFrame";

    explicit MainWindowController(AppModel& model, QObject* parent = nullptr);
    ~MainWindowController() override;

    QMainWindow* window() const { return m_window.get(); }
    ContentView* contentView() const { return m_content; }
    AppModel& model() const { return m_model; }

    // Exactly Ctrl (Shift, Alt and Meta up; Caps Lock and keypad ignored) with V, not a repeat.
    static bool isPasteKey(const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreFrame();
    void saveFrame();
    void windowWillClose();

    AppModel& m_model;
    std::unique_ptr<QMainWindow> m_window;
    ContentView* m_content = nullptr;
    QTimer m_saveFrame;
};
