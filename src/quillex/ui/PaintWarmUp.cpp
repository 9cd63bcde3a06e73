#include "ui/PaintWarmUp.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>

void PaintWarmUp::startAhead()
{
    QThreadPool::globalInstance()->start([] {
        // Every function of the font database is thread-safe; the main thread waits on
        // its lock only if it needs a font before this is done.
        QFontDatabase::families();

        QImage scratch(16, 16, QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer symbol(QByteArrayLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#000\" "
            "stroke-width=\"2\" stroke-linecap=\"round\"><path d=\"M5 12l5 5l10 -10\"/></svg>"));
        symbol.render(&painter, QRectF(0, 0, 16, 16));
    });
}
