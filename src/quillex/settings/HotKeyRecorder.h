#pragma once

#include <QObject>

#include <optional>

class QKeyEvent;

// Takes the next key combination the user presses in this application: while it records,
// an application-wide event filter sees every key press first. It also accepts the
// shortcut override, so no shortcut, default button or Escape of a window acts on a key
// meant for the recorder. A press without Ctrl, Shift, Alt or Super is swallowed and the
// recording goes on; Escape ends it with nothing recorded. Main thread only.
class HotKeyRecorder : public QObject
{
    Q_OBJECT

public:
    // The Escape key's virtual key code.
    static constexpr quint32 escapeKey = 53;

    explicit HotKeyRecorder(QObject* parent = nullptr);
    ~HotKeyRecorder() override;

    bool isRecording() const { return m_recording; }
    // The event filter is installed.
    bool isMonitoring() const { return m_monitoring; }

    void start();
    // Ends the recording; nothing is recorded.
    void stop();
    // Removes the event filter, if installed; leaves isRecording() as it is.
    void removeMonitor();

    // The stored (Mac virtual) key code of the key pressed: from the native scan code (an
    // X keycode) through the keyboard map where there is an X display, else from the key
    // symbol or the Qt key. None for a key the hot key table does not know.
    static std::optional<quint32> virtualKey(const QKeyEvent& event);
    // Ctrl, Shift, Alt, Super, AltGr, Caps Lock, Num Lock and the like, pressed alone.
    static bool isModifierKey(int qtKey);

signals:
    void recordingChanged(bool recording);
    // A combination was pressed; the recording has ended.
    void recorded(quint32 keyCode, quint32 carbonModifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRecording(bool recording);
    // Returns whether the press was taken (always, while recording).
    bool handlePress(const QKeyEvent& event);

    bool m_recording = false;
    bool m_monitoring = false;
};
