/*
 * Keeps one dialog in step with the model's flag, both ways: follow() opens or closes it when the
 * flag changes, and closing it by hand clears the flag. A non-null m_dialog means a sheet is open,
 * so a repeated signal makes no second one.
 */
#include "settings/SettingsSheet.h"

#include "l10n/L10n.h"
#include "model/AppModel.h"

#include <QDialog>
#include <QVBoxLayout>

SettingsSheet::SettingsSheet(AppModel& model, QWidget* window, QObject* parent)
    : SettingsSheet(model, window, SettingsView::Services{}, parent)
{
}

SettingsSheet::SettingsSheet(AppModel& model, QWidget* window, SettingsView::Services services, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_window(window)
    , m_services(services)
{
    connect(&model, &AppModel::showSettingsChanged, this, &SettingsSheet::follow);
    // A flag raised before the window existed (a launch switch) is honoured too.
    QMetaObject::invokeMethod(this, &SettingsSheet::follow, Qt::QueuedConnection);
}

QDialog* SettingsSheet::makeDialog(AppModel& model, QWidget* window, const SettingsView::Services& services)
{
    auto* dialog = new QDialog(window ? window->window() : nullptr);
    dialog->setObjectName(QStringLiteral("settingsSheet"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(L(QStringLiteral("设置")));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog to its content's size, so it follows when SettingsView gives itself a new
    // fixed height.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new SettingsView(model, services, dialog));
    return dialog;
}

SettingsView* SettingsSheet::view() const
{
    return m_dialog ? m_dialog->findChild<SettingsView*>() : nullptr;
}

void SettingsSheet::follow()
{
    if (!m_model.showSettings()) {
        if (m_dialog)
            m_dialog->close();
        return;
    }
    if (m_dialog || !m_window)
        return;
    QDialog* dialog = makeDialog(m_model, m_window, m_services);
    connect(dialog, &QDialog::finished, this, [this] {
        // Cleared before the flag, since the closed dialog is deleted only later: a follow() set
        // off by the flag then finds nothing left to close.
        m_dialog = nullptr;
        m_model.setShowSettings(false);
    });
    m_dialog = dialog;
    // Returns at once, without an event loop of its own; the end arrives through finished,
    // connected above.
    dialog->open();
}
