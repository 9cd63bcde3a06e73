/*
 * Translates keys and modifiers between the stored Mac codes, X11 and Qt by searching two constant
 * tables. Each row of a table ties together the names of one key or modifier, so a single row
 * serves the lookups in every direction. The functions keep no state and can be called in any
 * order. A key without a row gives no value, while a modifier without a row is dropped from the
 * result.
 */
#include "platform/GlobalHotKeyMap.h"

#include <xcb/xproto.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <algorithm>

namespace {

// Mac virtual key codes of the ANSI keyboard that have a plain counterpart on a PC keyboard.
constexpr GlobalHotKeyMap::Key kKeys[] = {
    {0, XK_a, Qt::Key_A},
    {1, XK_s, Qt::Key_S},
    {2, XK_d, Qt::Key_D},
    {3, XK_f, Qt::Key_F},
    {4, XK_h, Qt::Key_H},
    {5, XK_g, Qt::Key_G},
    {6, XK_z, Qt::Key_Z},
    {7, XK_x, Qt::Key_X},
    {8, XK_c, Qt::Key_C},
    {9, XK_v, Qt::Key_V},
    {11, XK_b, Qt::Key_B},
    {12, XK_q, Qt::Key_Q},
    {13, XK_w, Qt::Key_W},
    {14, XK_e, Qt::Key_E},
    {15, XK_r, Qt::Key_R},
    {16, XK_y, Qt::Key_Y},
    {17, XK_t, Qt::Key_T},
    {18, XK_1, Qt::Key_1},
    {19, XK_2, Qt::Key_2},
    {20, XK_3, Qt::Key_3},
    {21, XK_4, Qt::Key_4},
    {22, XK_6, Qt::Key_6},
    {23, XK_5, Qt::Key_5},
    {24, XK_equal, Qt::Key_Equal},
    {25, XK_9, Qt::Key_9},
    {26, XK_7, Qt::Key_7},
    {27, XK_minus, Qt::Key_Minus},
    {28, XK_8, Qt::Key_8},
    {29, XK_0, Qt::Key_0},
    {30, XK_bracketright, Qt::Key_BracketRight},
    {31, XK_o, Qt::Key_O},
    {32, XK_u, Qt::Key_U},
    {33, XK_bracketleft, Qt::Key_BracketLeft},
    {34, XK_i, Qt::Key_I},
    {35, XK_p, Qt::Key_P},
    {36, XK_Return, Qt::Key_Return},
    {37, XK_l, Qt::Key_L},
    {38, XK_j, Qt::Key_J},
    {39, XK_apostrophe, Qt::Key_Apostrophe},
    {40, XK_k, Qt::Key_K},
    {41, XK_semicolon, Qt::Key_Semicolon},
    {42, XK_backslash, Qt::Key_Backslash},
    {43, XK_comma, Qt::Key_Comma},
    {44, XK_slash, Qt::Key_Slash},
    {45, XK_n, Qt::Key_N},
    {46, XK_m, Qt::Key_M},
    {47, XK_period, Qt::Key_Period},
    {48, XK_Tab, Qt::Key_Tab},
    {49, XK_space, Qt::Key_Space},
    {50, XK_grave, Qt::Key_QuoteLeft},
    {51, XK_BackSpace, Qt::Key_Backspace},
    {53, XK_Escape, Qt::Key_Escape},
    {76, XK_KP_Enter, Qt::Key_Enter},
    {96, XK_F5, Qt::Key_F5},
    {97, XK_F6, Qt::Key_F6},
    {98, XK_F7, Qt::Key_F7},
    {99, XK_F3, Qt::Key_F3},
    {100, XK_F8, Qt::Key_F8},
    {101, XK_F9, Qt::Key_F9},
    {103, XK_F11, Qt::Key_F11},
    {109, XK_F10, Qt::Key_F10},
    {111, XK_F12, Qt::Key_F12},
    {115, XK_Home, Qt::Key_Home},
    {116, XK_Prior, Qt::Key_PageUp},
    {117, XK_Delete, Qt::Key_Delete},
    {118, XK_F4, Qt::Key_F4},
    {119, XK_End, Qt::Key_End},
    {120, XK_F2, Qt::Key_F2},
    {121, XK_Next, Qt::Key_PageDown},
    {122, XK_F1, Qt::Key_F1},
    {123, XK_Left, Qt::Key_Left},
    {124, XK_Right, Qt::Key_Right},
    {125, XK_Down, Qt::Key_Down},
    {126, XK_Up, Qt::Key_Up},
};

// Each row pairs single bits, and no bit appears twice in a column, so a mask survives the way
// from Qt to Carbon and back. Since command takes Control, the Mac control key has to go to
// another modifier. Changing a row changes what combinations already stored will grab.
constexpr GlobalHotKeyMap::Modifier kModifiers[] = {
    {0x100, XCB_MOD_MASK_CONTROL, Qt::ControlModifier}, // command
    {0x200, XCB_MOD_MASK_SHIFT, Qt::ShiftModifier},     // shift
    {0x800, XCB_MOD_MASK_1, Qt::AltModifier},           // option
    {0x1000, XCB_MOD_MASK_4, Qt::MetaModifier},         // control
};

} // namespace

// The span points at a constant array that lasts as long as the program, so callers may keep it.
std::span<const GlobalHotKeyMap::Key> GlobalHotKeyMap::keys()
{
    return kKeys;
}

std::span<const GlobalHotKeyMap::Modifier> GlobalHotKeyMap::modifiers()
{
    return kModifiers;
}

// The result is optional because 0 cannot stand for a missing key on the Mac side: virtual key 0
// is the A key. Code 0 gives XK_a, and code 10, which has no row, gives nothing.
std::optional<quint32> GlobalHotKeyMap::keySymFor(quint32 virtualKey)
{
    const auto it = std::ranges::find(kKeys, virtualKey, &Key::virtualKey);
    if (it == std::end(kKeys))
        return std::nullopt;
    return it->keySym;
}

// Return and the keypad's Enter are separate rows, so Qt::Key_Return gives 36 and Qt::Key_Enter
// gives 76.
std::optional<quint32> GlobalHotKeyMap::virtualKeyForQtKey(int qtKey)
{
    const auto it = std::ranges::find(kKeys, qtKey, &Key::qtKey);
    if (it == std::end(kKeys))
        return std::nullopt;
    return it->virtualKey;
}

// The letter rows hold the lower-case symbols, so XK_a gives 0 but XK_A gives nothing. A caller
// should therefore offer a key's unshifted symbol too.
std::optional<quint32> GlobalHotKeyMap::virtualKeyForKeySym(quint32 keySym)
{
    const auto it = std::ranges::find(kKeys, keySym, &Key::keySym);
    if (it == std::end(kKeys))
        return std::nullopt;
    return it->virtualKey;
}

// Command with shift, 0x100 | 0x200 = 0x300, becomes Control | Shift, 0x04 | 0x01 = 0x05. A mask
// of 0 gives 0, a key without modifiers.
quint16 GlobalHotKeyMap::xModifiersFor(quint32 carbonMask)
{
    quint16 mask = 0;
    for (const Modifier& m : kModifiers) {
        if (carbonMask & m.carbonMask)
            mask |= m.xMask;
    }
    return mask;
}

// The inverse of xModifiersFor() on the Qt side: Control with Shift gives 0x300. Qt flags without
// a row, such as KeypadModifier, leave no trace in the result.
quint32 GlobalHotKeyMap::carbonModifiersFor(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    for (const Modifier& m : kModifiers) {
        if (modifiers.testFlag(m.qtModifier))
            mask |= m.carbonMask;
    }
    return mask;
}
