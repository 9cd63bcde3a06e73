#pragma once

#include <QObject>
#include <QPointer>

class AppModel;
#include <QAbstractButton>
#include <QMessageBox>
class QWidget;

// Shows the model's error message in an alert over the main window, or over the dialog in
// front of it ("出错了", the message as it is, "知道了", and "打开设置" while the AI engine
// is chosen). Dismissing it by any route clears the message; "打开设置" then opens the
// settings sheet. An alert that goes with its dialog unanswered comes back over the window.
class ErrorAlertHost : public QObject
{
    Q_OBJECT

public:
    ErrorAlertHost(AppModel& model, QWidget* window, QObject* parent = nullptr);

    QMessageBox* alert() const { return m_alert; }
    QAbstractButton* openSettingsButton() const { return m_openSettings; }

private:
    void follow();

    AppModel& m_model;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_alert;
    QPointer<QAbstractButton> m_openSettings;
};
