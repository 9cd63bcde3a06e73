#pragma once

#include "formats/NumberingFormat.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QUuid>

// The texts of the files the program writes into the add-in exchange folder for the Word
// template add-in, and the reading of the one it reads back. Pure functions; the file
// operations are WordHandoff's.
namespace HandoffFiles {

// Names in the exchange folder.
inline constexpr QLatin1StringView currentDocx{"current.docx"};
inline constexpr QLatin1StringView currentStamp{"current.stamp"};
inline constexpr QLatin1StringView pendingDocx{"pending.docx"};
inline constexpr QLatin1StringView pendingToken{"pending.token"};
inline constexpr QLatin1StringView numberingSet{"numbering.set"};
inline constexpr QLatin1StringView numberingState{"numbering.state"};
inline constexpr QLatin1StringView convertXml{"convert.xml"};
inline constexpr QLatin1StringView doubleClickTex{"dblclick.tex"};

// What current.docx holds, for the add-in's Insert button.
struct Stamp
{
    QString format;     // "omml" for a native equation, "svg" or "png" for a picture
    bool display = false;
    int layout = 0;     // the layout's code: inline 0, display 1, numberLeft 2, numberRight 3
    double point = 0;   // the picture's size in points; 0 for an equation
    QString color;      // the picture's colour, e.g. "#1C1C1E"; empty for an equation
    qsizetype latex = 0; // user-perceived characters of the LaTeX

    bool operator==(const Stamp&) const = default;
};

// The seven lines of current.stamp, without a final newline; `written` in whole seconds
// since 1970 (UTC).
QByteArray stampText(const Stamp& stamp, qint64 written);

// pending.token: the token in upper case, then one newline.
QByteArray tokenText(const QUuid& token);

// The format with line breaks (LF, VT, FF, CR, U+0085, U+2028, U+2029) taken out of its separator and its
// advanced template, so that its template always fits on one line.
NumberingFormat oneLine(NumberingFormat format);

// The four lines of numbering.set (token, left and right templates, side), without a final
// newline. Line breaks inside the formats are dropped first.
QByteArray numberingSetText(const QUuid& token, const NumberingFormat& left, const NumberingFormat& right,
                            NumberSide side);

// The two formats and the side the add-in last reported in numbering.state.
struct NumberingInput
{
    NumberSide side = NumberSide::right;
    NumberingFormat left;
    NumberingFormat right;

    bool operator==(const NumberingInput&) const = default;
};

// From the entries of numbering.state: a side starting with "L" in either case is the left
// side, anything else the right; a missing or empty template is the default format, one
// that is not a simple template is kept as the advanced template of a non-simple format.
NumberingInput numberingInput(const QHash<QString, QString>& entries);

} // namespace HandoffFiles
