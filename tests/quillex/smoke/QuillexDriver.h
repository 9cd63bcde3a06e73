#pragma once

#include "QuillexProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Drives build/bin/quillex on the test display as a user does: real X input through
// xdotool into its window, what it shows read through the accessibility bus, what it
// stored read from the test's state and settings files. One program at a time; the
// destructor ends a program still running. Steps return false (or empty) when they could
// not be done within their bound, never hang.
class QuillexDriver
{
public:
    QuillexDriver();
    ~QuillexDriver();

    // The environment of the next start and of run(): the test's folders, no model download.
    QProcessEnvironment& environment() { return m_environment; }

    // Starts the program and waits until its main window is shown.
    bool start(const QStringList& arguments = {});
    // Ctrl+Q in the main window, then waits for a normal exit with status 0.
    bool quit();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Ended by a signal (a crash or an abort) rather than by an exit.
    bool crashed() const;
    qint64 pid() const { return m_process.processId(); }
    // What the program wrote on standard error so far.
    QString errors();

    // A second launch beside the running program, with the same environment.
    QuillexRun run(const QStringList& arguments, int timeoutMs = 60000) const;

    // Input into the main window. Points are fractions of its width and height (prefer
    // clickNamed: it finds the element wherever the layout put it).
    bool clickAt(double x, double y);
    bool type(const QString& text);
    // xdotool key names, one after another: "ctrl+v", "Down Down Return", "alt+f".
    bool key(const QString& keys);
    QString mainWindow() const { return m_window; }
    // The program's other windows shown now (menus, dialogs, the tray icon), by X id; no
    // other program's.
    QStringList otherWindows() const;
    // A window of the program shown since `before` was taken, at least `atLeast` in size
    // (a dialog, a menu); empty when none came within the bound.
    QString waitForNewWindow(const QStringList& before, QSize atLeast, int timeoutMs = 30000) const;
    // Position and size of an X window on the screen; empty when unknown.
    QRect geometry(const QString& window) const;
    // True once a tray has taken `window` (a tray icon) in.
    bool isDocked(const QString& window) const;
    // Clicks `window` at (x, y) of its own, once the X server finds it under that point:
    // false when it never did within the bound.
    bool clickWindow(const QString& window, int x, int y, int timeoutMs = 30000);
    // Clicks the middle of the first shown object of the main window named `name` (a
    // button, a list row, a palette cell), found through the accessibility bus; false when
    // none showed within the bound.
    bool clickNamed(const QString& name, int timeoutMs = 30000);
    // Walks an open menu (the tray's, a button's) by its items' names: clicks each in turn,
    // a submenu's item opening the next level; false when an item did not show within the
    // bound.
    bool clickMenuItems(const QStringList& names, int timeoutMs = 30000);
    // Gives `window` the keyboard.
    bool focus(const QString& window);
    // The window the X server gives typed keys to now (by X id); empty when unknown.
    QString keyboardWindow() const;
    // True once one of the program's dialogs (an alert, a sheet) has the keyboard.
    bool waitForDialogKeys(int timeoutMs = 30000) const;

    // Every text the program shows (labels, buttons, the editor's contents).
    QStringList shownTexts() const;
    bool shows(const QString& text) const;
    bool showsTextStartingWith(const QString& prefix) const;

    // What the status line showed since the step began, oldest first, whatever replaced it
    // afterwards: the program logs every status it shows, and this reads that log. start()
    // begins a step; beginStep() begins the next one, before the input it checks.
    void beginStep();
    QStringList statusesShown() const;
    // Waits until the status line has shown `text` (or a text starting with `prefix`) since
    // the step began.
    bool statusShown(const QString& text, int timeoutMs = 30000) const;
    bool statusShownStartingWith(const QString& prefix, int timeoutMs = 30000) const;

    // What the program stored.
    static QJsonArray history();
    static QJsonObject defaults();

    // The whole screen into <build>/tests/smoke-shots/<name>.png; the path, or empty.
    static QString screenshot(const QString& name);
    // Polls `condition` (events keep running) until it holds or `timeoutMs` has passed.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs)
    {
        return QuillexProcess::waitFor(condition, timeoutMs);
    }

private:
    bool findMainWindow(int timeoutMs);
    bool clickAtScreen(QPoint point, bool focusMainWindow);

    QProcessEnvironment m_environment;
    QProcess m_process;
    QString m_window;
    QString m_errors;
    // Where the log stood when the step began.
    qint64 m_stepLogOffset = 0;
};
