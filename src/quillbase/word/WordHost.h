#pragma once

#include <QObject>

// Word as an application on this desktop: whether it is installed, running or in front,
// and bringing it forward. Here Word is played by the scripting tool: installed means the
// script runner's program can be started; running is what QUILLEX_WORD_RUNNING=1 says (so
// a harness can play a running Word); it is never frontmost and activating does nothing.
// Subclass to play Word in tests.
class WordHost : public QObject
{
    Q_OBJECT

public:
    // The process-wide host, made on first use on the main thread.
    static WordHost& shared();

    explicit WordHost(QObject* parent = nullptr);

    // Thread-safe.
    virtual bool isInstalled() const;
    virtual bool isRunning() const;
    virtual bool isFrontmost() const;
    virtual void activate();

signals:
    // Word became the active application.
    void activated();
};
