#pragma once

#include "ui/Style.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The system symbol images the views name ("square.and.pencil", "xmark.circle.fill"),
// drawn from the @tabler/icons SVGs that ui/symbols.txt maps them to. A symbol is
// coloured by replacing the icon's currentColor, sized to the text it stands beside and
// drawn at the device pixel ratio. An unknown name gives an empty (null) pixmap and an
// empty icon, never a placeholder. Main thread only (pixmaps).
class Symbols
{
public:
    Symbols() = delete;

    static bool contains(const QString& name);
    // Every known name, sorted.
    static QStringList names();

    // The side in device-independent pixels of a symbol beside text of `points`.
    static int sideFor(qreal points);

    // The symbol at the size of text of `points`, in `color` (its opacity included), drawn
    // for `devicePixelRatio` (0: the primary screen's). Weight thickens outline icons.
    static QPixmap pixmap(const QString& name, qreal points, const QColor& color,
                          Style::Weight weight = Style::Weight::regular, qreal devicePixelRatio = 0);
    // The same as an icon whose disabled form is drawn at a third of the colour's opacity.
    static QIcon icon(const QString& name, qreal points, const QColor& color,
                      Style::Weight weight = Style::Weight::regular);

    // The icon's SVG text with currentColor replaced by `color` (without its opacity);
    // empty for an unknown name.
    static QByteArray svg(const QString& name, const QColor& color, Style::Weight weight = Style::Weight::regular);
};
