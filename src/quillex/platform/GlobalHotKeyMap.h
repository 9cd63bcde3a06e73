#pragma once

#include <Qt>

#include <optional>
#include <span>

// The one table between the stored hot key (a Mac virtual key code and a Carbon modifier
// mask, kept as such in the settings) and what X11 and Qt call the same keys.
// Modifiers: command -> Control, shift -> Shift, option -> Alt, control -> Super.
class GlobalHotKeyMap
{
public:
    struct Key
    {
        quint32 virtualKey; // Mac virtual key code (ANSI layout)
        quint32 keySym;     // X key symbol
        int qtKey;          // Qt::Key
    };

    struct Modifier
    {
        quint32 carbonMask;
        quint16 xMask; // XCB_MOD_MASK_*
        Qt::KeyboardModifier qtModifier;
    };

    static std::span<const Key> keys();
    static std::span<const Modifier> modifiers();

    static std::optional<quint32> keySymFor(quint32 virtualKey);
    static std::optional<quint32> virtualKeyForQtKey(int qtKey);
    static std::optional<quint32> virtualKeyForKeySym(quint32 keySym);

    // Bits outside the four Carbon modifiers are ignored.
    static quint16 xModifiersFor(quint32 carbonMask);
    static quint32 carbonModifiersFor(Qt::KeyboardModifiers modifiers);
};
