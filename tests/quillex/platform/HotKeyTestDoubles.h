#pragma once

#include "platform/GlobalHotKey.h"

#include <QPair>
#include <QSet>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

// The global grab, played: records what is asked and refuses the combinations it is told to.
class FakeHotKey : public GlobalHotKey
{
public:
    struct State
    {
        QStringList calls;
        // Pairs of key code and Carbon modifiers, matched exactly.
        QSet<QPair<quint32, quint32>> refused;
        bool held = false;
    };

    explicit FakeHotKey(State& state) : m_state(state) {}

    bool grab(quint32 keyCode, quint32 carbonModifiers) override
    {
        m_state.calls << QStringLiteral("grab %1 %2").arg(keyCode).arg(carbonModifiers);
        // A refusal also clears the held flag, whatever it was before.
        m_state.held = !m_state.refused.contains({keyCode, carbonModifiers});
        return m_state.held;
    }
    void release() override
    {
        m_state.calls << QStringLiteral("release");
        m_state.held = false;
    }
    bool isHeld() const override { return m_state.held; }

    void press()
    {
        // Runs the callback synchronously, so any delay seen by a test comes from the manager.
        if (onPressed)
            onPressed();
    }

private:
    // Belongs to the test and must outlive this object.
    State& m_state;
};

// Another X client that holds a key grab on the root window while it lives.
class OtherXClient
{
public:
    OtherXClient() : m_connection(xcb_connect(nullptr, nullptr)) {}
    // The server drops a client's grabs when its connection closes, so no explicit ungrab is
    // needed.
    ~OtherXClient() { xcb_disconnect(m_connection); }
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    bool grab(xcb_keysym_t keySym, quint16 modifiers)
    {
        if (xcb_connection_has_error(m_connection))
            return false;
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keySym);
        // The list of key codes ends with XCB_NO_SYMBOL, so a first entry of that value means no
        // key.
        bool ok = codes && *codes != XCB_NO_SYMBOL;
        if (ok) {
            // Waits for the server's answer; a combination held by another client comes back as an
            // error.
            xcb_generic_error_t* error = xcb_request_check(
                m_connection, xcb_grab_key_checked(m_connection, 1, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
            ok = !error;
            std::free(error);
        }
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return ok;
    }

private:
    xcb_connection_t* m_connection;
};
