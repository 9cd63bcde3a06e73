#pragma once

#include "settings/SettingsView.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class AppModel;

class QWidget;

// Presents the settings sheet over a window while AppModel::showSettings is true: a
// window-modal dialog made anew for every opening and deleted when it closes, by any
// route, which sets the flag back to false.
class SettingsSheet : public QObject
{
    Q_OBJECT

public:
    SettingsSheet(AppModel& model, QWidget* window, QObject* parent = nullptr);
    SettingsSheet(AppModel& model, QWidget* window, SettingsView::Services services, QObject* parent = nullptr);

    // A dialog holding a new SettingsView, not yet shown.
    static QDialog* makeDialog(AppModel& model, QWidget* window, const SettingsView::Services& services = {});

    QDialog* dialog() const { return m_dialog; }
    SettingsView* view() const;

private:
    void follow();

    AppModel& m_model;
    QPointer<QWidget> m_window;
    SettingsView::Services m_services;
    QPointer<QDialog> m_dialog;
};
