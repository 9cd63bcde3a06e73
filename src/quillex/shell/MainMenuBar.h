#pragma once

#include <QMenuBar>

class QMenu;

// The main window's menu bar, with the keys as on other Linux desktops: while the bar holds
// the keyboard (after Alt, F10 or a menu closed from the keyboard) its current title is drawn
// highlighted, and Escape in an open menu closes it and gives the keys back at once to the
// widget they came from, instead of leaving them in the bar for a second Escape.
class MainMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit MainMenuBar(QWidget* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void actionEvent(QActionEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keys back where they were before the bar took them.
    void leaveKeyboardMode();

    bool m_closing = false;
};
