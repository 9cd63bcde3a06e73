/*
 * Turns typed values into the line-based texts handed to the Word add-in, and turns the entries
 * read back from it into two formats and a side. Outgoing data is laid out as key=value lines, or
 * as a bare token, and encoded as UTF-8; incoming data arrives already split into a hash. The
 * functions share no state and touch no file, so they can be called in any order.
 */
#include "word/HandoffFiles.h"

#include <QStringList>

#include <cmath>

namespace HandoffFiles {

QByteArray stampText(const Stamp& stamp, qint64 written)
{
    const QStringList lines = {
        QStringLiteral("format=") + stamp.format,
        QStringLiteral("display=") + (stamp.display ? QLatin1Char('1') : QLatin1Char('0')),
        QStringLiteral("layout=") + QString::number(stamp.layout),
        // std::round takes halves away from zero: 22.5 gives 23, -0.5 gives -1.
        QStringLiteral("point=") + QString::number(qint64(std::round(stamp.point))),
        QStringLiteral("color=") + stamp.color,
        QStringLiteral("latex=") + QString::number(stamp.latex),
        QStringLiteral("written=") + QString::number(written),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QByteArray tokenText(const QUuid& token)
{
    return token.toString(QUuid::WithoutBraces).toUpper().toUtf8() + '\n';
}

NumberingFormat oneLine(NumberingFormat format)
{
    // Every break the entry reader splits at (WordBridge::readEntries).
    auto strip = [](QString text) {
        // Breaks are deleted, not replaced by a space: "a", CR, LF, "b" becomes "ab".
        text.removeIf([](QChar c) {
            switch (c.unicode()) {
            case u'\n': case u'\v': case u'\f': case u'\r': case 0x0085: case 0x2028: case 0x2029:
                return true;
            default:
                return false;
            }
        });
        return text;
    };
    format.separator = strip(format.separator);
    format.advanced = strip(format.advanced);
    return format;
}

// Both formats pass through oneLine before their template is taken, because a break left inside
// one would end its line early and the rest would be read as a separate entry.
QByteArray numberingSetText(const QUuid& token, const NumberingFormat& left, const NumberingFormat& right,
                            NumberSide side)
{
    const QStringList lines = {
        QStringLiteral("token=") + token.toString(QUuid::WithoutBraces).toUpper(),
        QStringLiteral("left=") + oneLine(left).templateText(),
        QStringLiteral("right=") + oneLine(right).templateText(),
        QStringLiteral("side=") + NumberSides::rawValue(side),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

namespace {

NumberingFormat formatFrom(const QString& text)
{
    if (text.isEmpty())
        return NumberingFormat();
    if (const auto parsed = NumberingFormat::parse(text))
        return *parsed;
    // Text that parse refuses is kept word for word, so the result still carries what the add-in
    // reported.
    NumberingFormat kept;
    kept.simple = false;
    kept.advanced = text;
    return kept;
}

} // namespace

NumberingInput numberingInput(const QHash<QString, QString>& entries)
{
    NumberingInput input;
    // A missing entry yields an empty string, which does not start with "L" and so means right;
    // "left" and "L" both mean left.
    input.side = entries.value(QStringLiteral("side")).toUpper().startsWith(QLatin1Char('L')) ? NumberSide::left
                                                                                              : NumberSide::right;
    input.left = formatFrom(entries.value(QStringLiteral("left")));
    input.right = formatFrom(entries.value(QStringLiteral("right")));
    return input;
}

} // namespace HandoffFiles
