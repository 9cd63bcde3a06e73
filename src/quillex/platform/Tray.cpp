#include "platform/Tray.h"

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

bool Tray::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon Tray::applicationIcon()
{
    // Drawn once for the process (the window and the tray show it; each size loads a font);
    // kept as images, which outlive the application object.
    static const QList<QImage> sizes = [] {
        QList<QImage> drawn;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
            QPainterPath rounded;
            rounded.addRoundedRect(box, size * 0.22, size * 0.22);
            p.fillPath(rounded, QColor(0x2b, 0x5c, 0xb8));
            QFont font(QStringLiteral("serif"));
            font.setItalic(true);
            font.setBold(true);
            font.setPixelSize(int(size * 0.78));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, QStringLiteral("f"));
            p.end();
            drawn.append(image);
        }
        return drawn;
    }();
    QIcon icon;
    for (const QImage& image : sizes)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

Tray::Tray(QObject* parent)
    : QObject(parent)
    , m_icon(std::make_unique<QSystemTrayIcon>(applicationIcon()))
{
    // A left click opens the menu too, as a status item does.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu)
            m_menu->popup(QCursor::pos());
    });
    m_icon->show();
}

Tray::~Tray()
{
    // The icon lets go of the menu before the menu goes.
    m_icon.reset();
}

void Tray::setMenu(std::unique_ptr<QMenu> menu)
{
    m_icon->setContextMenu(menu.get());
    // The old menu may be the one whose item asked for the new menu, still inside its own
    // event handling: it goes once that has returned.
    if (m_menu) {
        m_menu->hide();
        m_menu.release()->deleteLater();
    }
    m_menu = std::move(menu);
}

QMenu* Tray::menu() const
{
    return m_menu.get();
}

void Tray::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

QString Tray::toolTip() const
{
    return m_icon->toolTip();
}
