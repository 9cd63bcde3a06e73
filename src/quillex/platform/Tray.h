#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The status item: an icon in the desktop's tray carrying the status menu. Many desktops
// have no tray; then there is no status item at all (isAvailable() is false).
class Tray : public QObject
{
    Q_OBJECT

public:
    static bool isAvailable();
    // The program's icon, drawn (an italic f in a rounded square), for the tray and windows.
    static QIcon applicationIcon();

    explicit Tray(QObject* parent = nullptr);
    ~Tray() override;

    // Attaches `menu`, replacing the one before, which is deleted once control returns to
    // the event loop; a click on the icon opens it.
    void setMenu(std::unique_ptr<QMenu> menu);
    QMenu* menu() const;
    void setToolTip(const QString& text);
    QString toolTip() const;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};
