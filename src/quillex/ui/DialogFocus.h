#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class QKeyEvent;
class QWidget;

// The keyboard and the stacking of every dialog the program opens, the same with a window
// manager and without one (a bare X server, as the tests run, where nobody else does it):
//  - a dialog that shows takes the keyboard;
//  - a dialog that hides while it has the keyboard gives it back to the window it came
//    from (its parent's window, else the one active when it showed), when that window is
//    still shown (and to the dialog over that window, if one blocks it);
//  - a window that a modal dialog blocks never keeps the keyboard: when it is activated
//    (brought forward by the program, clicked), or shows again from under the dialog, the
//    dialog is raised over it and takes the keyboard. Qt alone hands the keyboard of a
//    window under two modal dialogs of one parent to that parent, which takes no keys;
//  - Return, Enter and Escape held down answer a dialog once: their repeats do nothing in
//    it (a held Return would dismiss the alert it brought, and start again what brought it).
// install() once the application object exists. Main thread only.
class DialogFocus : public QObject
{
    Q_OBJECT

public:
    static void install();

    // The window a new dialog over `window` opens from: the newest modal dialog shown over
    // it (so that the new one sits over that one and gives the keyboard back to it), else
    // `window` itself.
    static QWidget* presenter(QWidget* window);
    // The newest shown modal dialog that keeps `window` from taking input; null when none.
    static QDialog* blocker(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown
    {
        QPointer<QDialog> dialog;
        QPointer<QWidget> origin;
    };

    using QObject::QObject;
    static DialogFocus* shared();

    void dialogShown(QDialog* dialog);
    void dialogHidden(QDialog* dialog);
    // Raises the dialog that blocks `window`, if any, and with `activate` gives it the keyboard.
    static void surfaceBlocker(QWidget* window, bool activate);

    bool isHeldAnswerKey(const QObject* watched, const QKeyEvent* key) const;

    QList<Shown> m_shown; // oldest first
    // The last answer key let go, and when (the X server's time stamp).
    int m_released = 0;
    quint64 m_releasedAt = 0;
};
