#pragma once

#include <QFuture>
#include <QLatin1StringView>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AccessibilityProbe;
class GlobalMouseSource;
class Scheduler;
class UserDefaults;
class WordHost;

// Brings a formula picture double-clicked in Word back into the editor: it listens to the
// session's left mouse-downs, keeps the second click of a double click made while Word is
// in front, waits a moment for Word to select the picture, and asks Word for the LaTeX
// stored with it off the main thread. A non-empty answer goes to onFormulaDoubleClick.
// Listening needs the desktop's trust and can be switched off in the settings (user
// default QuillexDoubleClick; absent: on exactly when trusted). Main thread only.
class DoubleClickWatcher : public QObject
{
    Q_OBJECT

public:
    // The LaTeX at Word's selection, asked off the main thread.
    using LatexQuery = std::function<QFuture<std::optional<QString>>()>;

    struct Parts
    {
        GlobalMouseSource& mouse;
        const WordHost& host;
        AccessibilityProbe& trust;
        UserDefaults& defaults;
        Scheduler& scheduler;
        LatexQuery query;
    };

    static constexpr int acceptedClickState = 2;
    // Between two accepted double clicks, strictly more than this, on the monotonic clock.
    static constexpr std::chrono::milliseconds minimumGap{450};
    // From the accepted click to the question to Word.
    static constexpr std::chrono::milliseconds settleDelay{120};
    static constexpr QLatin1StringView settingKey{"QuillexDoubleClick"};

    explicit DoubleClickWatcher(Parts parts, QObject* parent = nullptr);
    ~DoubleClickWatcher() override;

    // The watcher of the standard Word facade.
    static DoubleClickWatcher& shared();

    // Receives the LaTeX of a double-clicked formula (never empty).
    std::function<void(const QString& latex)> onFormulaDoubleClick;

    // Starts listening when enabled and trusted; logs once per process why it does not.
    void start();
    void stop();
    bool isRunning() const { return m_listening; }
    bool isQueryInFlight() const { return m_queryInFlight; }

    // The click filter: `clickState` is the click's count within its multiple click.
    void handleMouseDown(int clickState);

    // The stored setting, else the desktop's trust.
    bool isEnabled() const;
    // Stores the setting and stops, or asks for the trust and starts.
    void setEnabled(bool on);

private:
    void reenableIfSwitchedOff();

    Parts m_parts;
    bool m_listening = false;
    std::optional<std::chrono::milliseconds> m_lastTrigger;
    bool m_queryInFlight = false;
    bool m_loggedDisabled = false;
    bool m_loggedUntrusted = false;
};
