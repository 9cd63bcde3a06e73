/*
 * Draws the program's mark at a fixed size: a gradient-filled rounded square first, then the
 * symbol on top.
 */
#include "views/columns/BrandLogo.h"

#include "ui/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

BrandLogo::BrandLogo(QWidget* parent) : QWidget(parent)
{
    setFixedSize(28, 28);
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 28, 28);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.24f, 0.52f, 0.96f));
    gradient.setColorAt(1, QColor::fromRgbF(0.38f, 0.32f, 0.90f));
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, gradient);
    const QPixmap symbol = Symbols::pixmap(QStringLiteral("function"), 15, Qt::white, Style::Weight::semibold,
                                           devicePixelRatioF());
    // The pixmap is rendered for the screen's pixel ratio, so centring needs its logical size: a
    // symbol 16 wide starts at (28 - 16) / 2 = 6.
    const QSizeF side = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF((28 - side.width()) / 2, (28 - side.height()) / 2), symbol);
}
