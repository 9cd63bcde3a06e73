// ink: the recognition picture of handwriting, rendered as the pad renders it.
#include "ToolCommands.h"

#include "core/SafeFile.h"
#include "editing/HandwritingRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <optional>

namespace {

// [[[x, y], ...], ...] in canvas points; none when the text is not of that shape.
std::optional<QList<HandwritingStroke>> readStrokes(const QByteArray& json)
{
    // One wrong point rejects the whole input. An empty outer array passes and gives no strokes,
    // and an empty inner array gives a stroke without points.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<HandwritingStroke> strokes;
    for (const QJsonValue& s : doc.array()) {
        if (!s.isArray())
            return std::nullopt;
        HandwritingStroke stroke;
        for (const QJsonValue& p : s.toArray()) {
            // toArray() gives an empty array for anything that is not one, so a bare number fails
            // the size test too. For example, [[[0,0],[10,5]]] becomes one stroke of two points.
            const QJsonArray xy = p.toArray();
            if (xy.size() != 2 || !xy[0].isDouble() || !xy[1].isDouble())
                return std::nullopt;
            stroke.points.append(QPointF(xy[0].toDouble(), xy[1].toDouble()));
        }
        strokes.append(stroke);
    }
    return strokes;
}

} // namespace

// Reads the strokes, draws them with the pad's own canvas, scale, padding and line width, writes
// the PNG and then reports the sizes. Returns 2 for wrong usage and 1 for any later failure; the
// measurements are printed only after the file is written.
int cmdInk(const QStringList& args)
{
    if (args.size() != 2) {
        std::fputs("usage: quillex-tool ink <strokes.json> <out.png>\n", stderr);
        return 2;
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ink: cannot read %s\n", qPrintable(args[0]));
        return 1;
    }
    const std::optional<QList<HandwritingStroke>> strokes = readStrokes(file.readAll());
    if (!strokes) {
        std::fputs("ink: expected a JSON array of strokes, each an array of [x, y] points\n", stderr);
        return 1;
    }

    using namespace HandwritingRenderer;
    const QImage picture = image(*strokes, padCanvasSize, padScale, padPadding, padLineWidth);
    if (picture.isNull()) {
        std::fputs("ink: no ink on the canvas, so no picture\n", stderr);
        return 1;
    }
    // Encoded in memory first, so a failed encoding ends the command before the output path is
    // touched.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        std::fputs("ink: cannot encode the picture as PNG\n", stderr);
        return 1;
    }
    if (const SafeFile::Written written = SafeFile::write(args[1], png); !written) {
        std::fprintf(stderr, "ink: cannot write %s: %s\n", qPrintable(args[1]), qPrintable(written.error));
        return 1;
    }
    // Dereferencing relies on the picture check above: box() gets the same strokes, canvas and
    // padding that image() did. Keep these arguments the same in both calls.
    const QRectF frame = *box(*strokes, padCanvasSize, padPadding);
    toolPrint(QStringLiteral("canvas: %1 x %2 pt\n").arg(padCanvasSize.width()).arg(padCanvasSize.height()));
    toolPrint(QStringLiteral("box: %1 %2 %3 x %4 pt\n")
                  .arg(frame.x())
                  .arg(frame.y())
                  .arg(frame.width())
                  .arg(frame.height()));
    // The picture is measured in pixels, while the canvas and box above are in points.
    toolPrint(QStringLiteral("picture: %1 x %2 px\n").arg(picture.width()).arg(picture.height()));
    return 0;
}
