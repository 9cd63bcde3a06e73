/*
 * Answers a screen reader's questions about a QComboBox by asking the live widget each time, with
 * no state of its own to keep in step. install() registers a factory that wraps combo boxes and
 * leaves other classes to Qt. The child methods share one numbering, 0 for the list and 1 for the
 * text field of an editable box, so they must change together.
 */
#include "ui/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Qt asks with the object's own class name first and then with those of its base classes, so a
// subclass of QComboBox gets here too. Null passes the question on.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        return new AccessibleComboBox(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

AccessibleComboBox::AccessibleComboBox(QComboBox* comboBox)
    : QAccessibleWidget(comboBox, QAccessible::ComboBox)
{
}

void AccessibleComboBox::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

QComboBox* AccessibleComboBox::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        [[fallthrough]];
    case QAccessible::Value:
        // An editable box reports what stands in its field, which need not be one of the items.
        return comboBox()->isEditable() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
    default:
        return QAccessibleWidget::text(t);
    }
}

// The list, and the text field of an editable one.
int AccessibleComboBox::childCount() const
{
    return comboBox()->isEditable() ? 2 : 1;
}

QAccessibleInterface* AccessibleComboBox::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(comboBox()->view());
    if (index == 1 && comboBox()->isEditable())
        return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
    return nullptr;
}

QAccessibleInterface* AccessibleComboBox::childAt(int x, int y) const
{
    // x and y are screen coordinates, hence the mapping into the field. A point elsewhere on the
    // box has no child under it.
    if (comboBox()->isEditable() && comboBox()->lineEdit()->rect().contains(comboBox()->lineEdit()->mapFromGlobal(QPoint(x, y))))
        return child(1);
    return nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == comboBox()->view())
        return 0;
    if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface* AccessibleComboBox::focusChild() const
{
    // An editable one passes its focus to its field, which never holds it itself.
    return comboBox()->isEditable() ? child(1) : nullptr;
}

QStringList AccessibleComboBox::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

QString AccessibleComboBox::localizedActionDescription(const QString& actionName) const
{
    if (actionName == showMenuAction() || actionName == pressAction())
        return QComboBox::tr("Open the combo box selection popup");
    return {};
}

void AccessibleComboBox::doAction(const QString& actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    // Either action toggles: done a second time, it closes the list.
    if (comboBox()->view()->isVisible())
        comboBox()->hidePopup();
    else
        comboBox()->showPopup();
}

QStringList AccessibleComboBox::keyBindingsForAction(const QString&) const
{
    return {};
}
