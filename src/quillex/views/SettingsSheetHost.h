#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AppModel;
#include <QDialog>
class QWidget;

// Presents the settings sheet over the main window while AppModel::showSettings is true,
// and sets the flag back to false when the sheet closes by any route. While an error waits
// in the alert (AppModel::errorMessage), the sheet waits for it to be dismissed. The sheet's content
// comes from contentFactory(); it closes the sheet by closing its window.
class SettingsSheetHost : public QObject
{
    Q_OBJECT

public:
    using ContentFactory = std::function<QWidget*(AppModel& model, QWidget* sheet)>;

    SettingsSheetHost(AppModel& model, QWidget* window, QObject* parent = nullptr);

    // The content of a new sheet; by default a frame with the title and a done button.
    static ContentFactory& contentFactory();

    QDialog* sheet() const { return m_sheet; }

private:
    void follow();

    AppModel& m_model;
    QPointer<QWidget> m_window;
    QPointer<QDialog> m_sheet;
};
