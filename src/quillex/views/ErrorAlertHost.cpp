#include "views/ErrorAlertHost.h"

#include "stores/AppSettings.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "ui/AlertLayout.h"
#include "ui/DialogFocus.h"

#include <QMessageBox>
#include <QPushButton>

ErrorAlertHost::ErrorAlertHost(AppModel& model, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_window(window)
{
    connect(&model, &AppModel::errorMessageChanged, this, &ErrorAlertHost::follow);
    QMetaObject::invokeMethod(this, &ErrorAlertHost::follow, Qt::QueuedConnection);
}

void ErrorAlertHost::follow()
{
    const auto message = m_model.errorMessage();
    if (!message) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert) {
        // A newer error replaces the text of the one shown.
        m_alert->setInformativeText(*message);
        return;
    }
    if (!m_window)
        return;
    // Over the dialog in front, if one is open (the handwriting pad): it blocks the window,
    // and the alert gives the keyboard back to it.
    auto* alert = new QMessageBox(DialogFocus::presenter(m_window->window()));
    alert->setObjectName(QStringLiteral("errorAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Quillex"));
    alert->setText(L(QStringLiteral("出错了")));
    alert->setInformativeText(*message);
    QPushButton* gotIt = alert->addButton(L(QStringLiteral("知道了")), QMessageBox::RejectRole);
    alert->setEscapeButton(gotIt);
    alert->setDefaultButton(gotIt);
    if (m_model.settings().engine() == EngineKind::ai)
        m_openSettings = alert->addButton(L(QStringLiteral("打开设置")), QMessageBox::AcceptRole);
    AlertLayout::apply(*alert);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        const bool openSettings = m_openSettings && alert->clickedButton() == m_openSettings;
        m_alert = nullptr;
        m_openSettings = nullptr;
        m_model.setErrorMessage(std::nullopt);
        if (openSettings)
            m_model.setShowSettings(true);
    });
    // Gone with the dialog it was over, unanswered: the message comes again over the window.
    connect(alert, &QObject::destroyed, this, [this] {
        if (!m_alert)
            QMetaObject::invokeMethod(this, &ErrorAlertHost::follow, Qt::QueuedConnection);
    });
    m_alert = alert;
    alert->open();
}
