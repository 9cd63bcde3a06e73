#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class GlobalHotKey;

// The global capture hot key: one combination at a time, stored as a Mac virtual key code
// and a Carbon modifier mask (the values the settings keep), grabbed system-wide through
// GlobalHotKey. Every press calls onTrigger on a later turn of the GUI event loop.
class HotKeyManager : public QObject
{
    Q_OBJECT

public:
    static HotKeyManager& shared();

    // Grabs on the X server; tests pass their own GlobalHotKey.
    explicit HotKeyManager(QObject* parent = nullptr);
    explicit HotKeyManager(std::unique_ptr<GlobalHotKey> hotKey, QObject* parent = nullptr);
    ~HotKeyManager() override;

    // Replaces the registered combination. The old one is always released first, so a
    // refused registration (false) leaves no hot key at all.
    bool registerHotKey(quint32 keyCode, quint32 carbonModifiers);

    bool isRegistered() const { return m_registered; }

    struct Combination
    {
        quint32 keyCode = 0;
        quint32 carbonModifiers = 0;
        bool operator==(const Combination&) const = default;
    };
    // The combination held now; none after a refusal.
    std::optional<Combination> registered() const { return m_combination; }

    // Read at each press; may be set before or after registering.
    std::function<void()> onTrigger;

private:
    std::unique_ptr<GlobalHotKey> m_hotKey;
    bool m_handlerInstalled = false;
    bool m_registered = false;
    std::optional<Combination> m_combination;
};
