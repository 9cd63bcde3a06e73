/*
 * Turns bundled SVG icons into coloured pixmaps and icons. source() reads and keeps the bytes,
 * svg() edits colour and stroke width in them as text, and pixmap() renders the result and stores
 * it in QPixmapCache; icon() combines two such pixmaps. A name without a file gives empty bytes at
 * the first step, which become a null pixmap or icon at the end. The source cache has no lock, so
 * calls must stay on one thread.
 */
#include "ui/Symbols.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QSvgRenderer>

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

// The icon files as shipped, read once each.
const QByteArray& source(const QString& name)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QByteArray bytes;
        // A name with a path separator would reach outside the symbols folder.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
            QFile file(resourcePath(name));
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        // A failed read is stored too, as empty bytes, so an unknown name is looked up only once.
        // The returned reference points into the hash and a later insert may move it, so copy or
        // use it at once.
        it = cache.insert(name, bytes);
    }
    return *it;
}

// Stroke width of outline icons on their 24-unit grid.
QByteArray strokeWidth(Style::Weight weight)
{
    switch (weight) {
    case Style::Weight::regular: return "2";
    case Style::Weight::medium: return "2.2";
    case Style::Weight::semibold: return "2.5";
    case Style::Weight::bold: return "2.75";
    }
    return "2";
}

} // namespace

bool Symbols::contains(const QString& name)
{
    return !source(name).isEmpty();
}

QStringList Symbols::names()
{
    QStringList names;
    const QStringList files = QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        names << file.chopped(4);
    // Sorted again because removing ".svg" can change the order: "a-b.svg" comes before "a.svg",
    // but "a" before "a-b".
    names.sort();
    return names;
}

// 13 points give 15.6, rounded to 16; 8 points give 9.6 and end at the minimum of 10.
int Symbols::sideFor(qreal points)
{
    // Tabler draws within 18 of its 24 units: the drawn part matches the text's size. Below
    // 10 pixels its strokes blur into a dot, so tiny symbols keep that much room.
    return qMax(10, qRound(points * 1.2));
}

QByteArray Symbols::svg(const QString& name, const QColor& color, Style::Weight weight)
{
    QByteArray text = source(name);
    if (text.isEmpty())
        return text;
    // HexRgb leaves the alpha out; pixmap() applies it after rendering.
    text.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Only a width written exactly as "2" is replaced, so strokes of other widths keep theirs at
    // each weight.
    text.replace("stroke-width=\"2\"", "stroke-width=\"" + strokeWidth(weight) + '"');
    return text;
}

QPixmap Symbols::pixmap(const QString& name, qreal points, const QColor& color, Style::Weight weight, qreal devicePixelRatio)
{
    if (!contains(name))
        return QPixmap();
    // A ratio of 0 or less stands for the primary screen's. It is settled before the key is built,
    // so the key holds the real ratio.
    if (devicePixelRatio <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        devicePixelRatio = screen ? screen->devicePixelRatio() : 1.0;
    }
    const int side = sideFor(points);
    // The key holds whatever changes the pixels. It uses the side, not the points, so 13 and 13.2,
    // both 16 pixels, share an entry.
    const QString key = QStringLiteral("qlx-symbol:%1:%2:%3:%4:%5")
                            .arg(name)
                            .arg(side)
                            .arg(color.name(QColor::HexArgb))
                            .arg(int(weight))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    QSvgRenderer renderer(svg(name, color, weight));
    {
        // The inner block ends the painter before the pixmap is changed, cached and returned.
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The opacity applies to the symbol as a whole: overlapping strokes must not add up.
        if (color.alpha() < 255) {
            // DestinationIn multiplies what is already drawn by the alpha of the fill, fading the
            // finished symbol evenly.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(QRect(0, 0, pixels, pixels), QColor(0, 0, 0, color.alpha()));
        }
    }
    // Set after painting, which worked in raw pixels: a side of 16 at ratio 1.5 is 24 pixels,
    // shown 16 wide.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

QIcon Symbols::icon(const QString& name, qreal points, const QColor& color, Style::Weight weight)
{
    const QPixmap normal = pixmap(name, points, color, weight);
    if (normal.isNull())
        return QIcon();
    QColor dimmed = color;
    // A disabled icon has a third of the colour's own opacity, so 0.5 becomes about 0.17.
    dimmed.setAlphaF(color.alphaF() / 3);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(normal, QIcon::Active);
    icon.addPixmap(pixmap(name, points, dimmed, weight), QIcon::Disabled);
    return icon;
}
