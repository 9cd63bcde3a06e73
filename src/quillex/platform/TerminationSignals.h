#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (logout, shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C) as a Qt
// signal on the main thread, so that the program ends as it does on Quit: an edit still
// waiting for its save is written first. The handler only writes a byte to a pipe; all the
// work happens in the event loop. One object at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be set (the default action then stays).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
