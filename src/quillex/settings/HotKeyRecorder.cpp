/*
 * Captures one key combination through an event filter on the application object. start() installs
 * the filter and sets the recording flag; eventFilter() then passes each press to handlePress(),
 * which swallows it, cancels, or stops and reports the result. The two flags are separate:
 * m_monitoring says whether the filter is installed, m_recording whether it acts on events.
 */
#include "settings/HotKeyRecorder.h"

#include "platform/GlobalHotKey.h"
#include "platform/GlobalHotKeyMap.h"

#include <QCoreApplication>
#include <QKeyEvent>

HotKeyRecorder::HotKeyRecorder(QObject* parent)
    : QObject(parent)
{
}

// Calls removeMonitor() and not stop(), so no recordingChanged goes out during destruction.
HotKeyRecorder::~HotKeyRecorder()
{
    removeMonitor();
}

void HotKeyRecorder::start()
{
    // The flag keeps a second start() from installing the filter again.
    if (!m_monitoring && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_monitoring = true;
    }
    setRecording(true);
}

void HotKeyRecorder::stop()
{
    removeMonitor();
    setRecording(false);
}

void HotKeyRecorder::removeMonitor()
{
    if (!m_monitoring)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_monitoring = false;
}

void HotKeyRecorder::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    emit recordingChanged(recording);
}

std::optional<quint32> HotKeyRecorder::virtualKey(const QKeyEvent& event)
{
    // The physical key decides: Shift+2 gives "@" as its text and Qt key, but is the "2" key.
    if (event.nativeScanCode() != 0 && GlobalHotKey::isSupported())
        return GlobalHotKey::virtualKeyForKeycode(event.nativeScanCode());
    // Reached only without a scan code or without hot key support, as the branch above returns its
    // answer even when it is none. A symbol the table does not know falls through to the Qt key.
    if (event.nativeVirtualKey() != 0) {
        if (const auto key = GlobalHotKeyMap::virtualKeyForKeySym(event.nativeVirtualKey()))
            return key;
    }
    return GlobalHotKeyMap::virtualKeyForQtKey(event.key());
}

bool HotKeyRecorder::isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_recording)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed for the recorder: the shortcut map leaves the key alone and the press
        // comes here.
        event->accept();
        return true;
    case QEvent::KeyPress:
        return handlePress(*static_cast<QKeyEvent*>(event));
    default:
        return QObject::eventFilter(watched, event);
    }
}

bool HotKeyRecorder::handlePress(const QKeyEvent& event)
{
    // A modifier pressed alone arrives with its own modifier already set.
    if (isModifierKey(event.key()))
        return true;
    const std::optional<quint32> key = virtualKey(event);
    // Modifiers are not looked at yet, so Ctrl+Escape cancels too. An empty key never equals
    // escapeKey.
    if (event.key() == Qt::Key_Escape || key == escapeKey) {
        stop();
        return true;
    }
    const quint32 mask = GlobalHotKeyMap::carbonModifiersFor(event.modifiers());
    if (mask == 0 || !key)
        return true; // not a combination that can be stored: keep listening
    // Stops before reporting, so whoever receives recorded finds isRecording() false and the
    // filter gone.
    stop();
    emit recorded(*key, mask);
    return true;
}
