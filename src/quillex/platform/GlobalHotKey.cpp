/*
 * Holds one key combination for the whole X11 session and reports its presses even while another
 * program has the focus. grab() translates the stored codes through GlobalHotKeyMap, asks the
 * server which keycodes and lock bits apply, and keeps either every resulting grab or none. From
 * then on nativeEventFilter() compares key events with the keycodes, modifiers and ignored lock
 * bits that grab() left in the members. release() empties the grab list, which also makes the
 * filter pass everything on, though it stays installed until destruction.
 */
#include "platform/GlobalHotKey.h"

#include "platform/GlobalHotKeyMap.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#include <X11/keysymdef.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb allocates replies and keycode lists with malloc and leaves freeing them to the caller.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct KeySymbolsDeleter
{
    void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
};

// Gives the connection Qt itself uses, since grabbed keys are reported to the client that grabbed
// them and Qt's dispatch must see them. Qt owns it, so it is not closed here. Null without a
// QGuiApplication or on another platform plugin.
xcb_connection_t* applicationConnection()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

GlobalHotKey::GlobalHotKey() = default;

GlobalHotKey::~GlobalHotKey()
{
    release();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool GlobalHotKey::isSupported()
{
    return applicationConnection() != nullptr;
}

std::optional<quint32> GlobalHotKey::virtualKeyForKeycode(quint32 keycode)
{
    xcb_connection_t* connection = applicationConnection();
    // X keycodes run from 8 to 255; the cast below would cut a larger value to eight bits and name
    // another key.
    if (!connection || keycode < 8 || keycode > 255)
        return std::nullopt;
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection));
    if (!symbols)
        return std::nullopt;
    // Columns: unshifted and shifted of the first group, then of the second.
    for (int column = 0; column < 4; ++column) {
        // On a French layout the key with & and 1 gives ampersand in column 0, which the table
        // lacks, then 1 in column 1, so the result is 18.
        const xcb_keysym_t keySym = xcb_key_symbols_get_keysym(symbols.get(), xcb_keycode_t(keycode), column);
        if (keySym == XCB_NO_SYMBOL)
            continue;
        if (const auto virtualKey = GlobalHotKeyMap::virtualKeyForKeySym(keySym))
            return virtualKey;
    }
    return std::nullopt;
}

bool GlobalHotKey::isHeld() const
{
    return !m_grabs.isEmpty();
}

// Caps Lock, and the modifier bit that Num Lock sets in this server's keyboard map (usually Mod2).
quint16 GlobalHotKey::lockMasks(xcb_key_symbols_t* symbols) const
{
    // Caps Lock has a fixed bit, so it is covered even when the lookups below fail.
    quint16 masks = XCB_MOD_MASK_LOCK;
    XcbReply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols, XK_Num_Lock));
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!numLock || !map)
        return masks;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    // The reply is eight rows of perModifier keycodes, padded with zeros. Num Lock found in row 4
    // gives 1 << 4 = 0x10, which is Mod2.
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            if (code == XCB_NO_SYMBOL)
                continue;
            for (const xcb_keycode_t* k = numLock.get(); *k != XCB_NO_SYMBOL; ++k) {
                if (*k == code)
                    masks |= quint16(1u << mod);
            }
        }
    }
    return masks;
}

bool GlobalHotKey::grab(quint32 keyCode, quint32 carbonModifiers)
{
    release();
    m_connection = applicationConnection();
    const auto keySym = GlobalHotKeyMap::keySymFor(keyCode);
    if (!m_connection || !keySym)
        return false;

    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(m_connection));
    if (!symbols)
        return false;
    XcbReply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols.get(), *keySym));
    if (!keycodes || *keycodes == XCB_NO_SYMBOL)
        return false;

    m_modifiers = GlobalHotKeyMap::xModifiersFor(carbonModifiers);
    const quint16 locks = lockMasks(symbols.get());
    m_ignoredMasks = locks;
    QList<quint16> variants{0};
    // Doubles the list for each lock bit: with 0x02 and 0x10 it grows from 0 alone to 0, 0x02 and
    // then to 0, 0x02, 0x10, 0x12. The loop ends when the shift pushes the bit out of its 16 bits.
    for (quint16 bit = 1; bit; bit <<= 1) {
        if (!(locks & bit))
            continue;
        const qsizetype n = variants.size();
        for (qsizetype i = 0; i < n; ++i)
            variants.append(variants[i] | bit);
    }

    struct Pending
    {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    for (const xcb_keycode_t* k = keycodes.get(); *k != XCB_NO_SYMBOL; ++k) {
        if (!m_keycodes.contains(*k))
            m_keycodes.append(*k);
    }
    QList<Pending> pending;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); roots.rem; xcb_screen_next(&roots)) {
        for (const quint8 keycode : std::as_const(m_keycodes)) {
            for (const quint16 lock : std::as_const(variants)) {
                const Grab g{roots.data->root, keycode, quint16(m_modifiers | lock)};
                // The requests all go out before the first answer is awaited, which saves a round
                // trip for each grab.
                pending.append({g, xcb_grab_key_checked(m_connection, 0, g.root, g.modifiers, g.keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
        }
    }

    // Another client holding any variant answers BadAccess: then keep none of them.
    bool refused = false;
    // Goes on after a refusal, because later grabs may have succeeded and release() can only undo
    // those listed in m_grabs.
    for (const Pending& p : pending) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, p.cookie));
        if (error)
            refused = true;
        else
            m_grabs.append(p.grab);
    }
    if (refused) {
        release();
        return false;
    }

    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

void GlobalHotKey::release()
{
    if (m_connection) {
        for (const Grab& g : std::as_const(m_grabs))
            xcb_ungrab_key(m_connection, g.keycode, g.root, g.modifiers);
        // xcb buffers requests; without the flush the keys could stay grabbed until something else
        // is sent.
        xcb_flush(m_connection);
    }
    m_grabs.clear();
    m_keycodes.clear();
    m_modifiers = 0;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_grabs.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Button state bits (Button1Mask...) and the lock keys do not change the combination.
    const quint16 state = key->state & 0xff & ~m_ignoredMasks;
    // With Control held and Num Lock on Mod2, state 0x14 loses the ignored 0x12 and leaves 0x04,
    // the Control bit.
    if (!m_keycodes.contains(key->detail) || state != m_modifiers)
        return false;
    if (type == XCB_KEY_PRESS && onPressed)
        onPressed();
    // Releases of the combination are consumed as well, though only presses call out.
    return true;
}
