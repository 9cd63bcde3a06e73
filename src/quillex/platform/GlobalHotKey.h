#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>

#include <functional>
#include <optional>

struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t;

// A system-wide key combination on X11: a passive key grab on every root window of the
// application's own X connection, seen through a native event filter. Lock keys (Caps Lock,
// Num Lock) do not matter: each combination is grabbed with and without them.
// Without X11 (Wayland, offscreen) nothing can be grabbed.
class GlobalHotKey : public QAbstractNativeEventFilter
{
public:
    GlobalHotKey();
    ~GlobalHotKey() override;

    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Grabs the combination (Mac virtual key code, Carbon modifier mask). False, holding
    // nothing, when the key has no X counterpart or the server refuses any part of the grab
    // (another client holds it). Call release() first: one combination at a time.
    virtual bool grab(quint32 keyCode, quint32 carbonModifiers);
    virtual void release();
    virtual bool isHeld() const;

    // Whether this session can grab keys at all (an X11 display).
    static bool isSupported();
    // The Mac virtual key code of the physical key with this X keycode (a key event's
    // native scan code), through the server's keyboard map and GlobalHotKeyMap: the first
    // of the key's symbols that the table knows, so Shift+2 still reads as the "2" key.
    // None without X or for a key the table does not know.
    static std::optional<quint32> virtualKeyForKeycode(quint32 keycode);

    // Called from the event dispatch on the GUI thread for every press of the held combination.
    std::function<void()> onPressed;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab
    {
        quint32 root;
        quint8 keycode;
        quint16 modifiers;
    };

    quint16 lockMasks(xcb_key_symbols_t* symbols) const;

    xcb_connection_t* m_connection = nullptr;
    QList<Grab> m_grabs;
    QList<quint8> m_keycodes;
    quint16 m_modifiers = 0;
    quint16 m_ignoredMasks = 0;
    bool m_filterInstalled = false;
};
