#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as a screen reader sees it, as Qt's own describes it (its list as its child,
// the open action), except that an accessible name given to it is its name. Qt 6.4 names a
// combo box on Linux by its current text and leaves the caption to a relation that only a
// QLabel buddy makes; the panes' captions are not QLabels, and "English" alone does not say
// what the list chooses. Without a name of its own, the current text names it, as before.
// install() once (again does nothing); it covers every combo box made after it.
class AccessibleComboBox : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(QComboBox* comboBox);

    static void install();

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

    QStringList actionNames() const override;
    QString localizedActionDescription(const QString& actionName) const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QComboBox* comboBox() const;
};
