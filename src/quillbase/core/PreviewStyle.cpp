/*
 * Rewrites LaTeX so that its letters and digits take a chosen weight and slant, and turns the same
 * settings into script options and stored JSON. styled() splits the source into user-perceived
 * characters and walks them once: command names and certain brace groups are copied as they stand,
 * while runs of ASCII letters or digits elsewhere may be wrapped in a font command. Positions
 * during that walk, including those readGroup() returns, count such characters, not UTF-16 units.
 * Size, colour and digit slant never enter the LaTeX; they travel through jsOptions(). toJson()
 * and fromJson() must agree on key names and value types.
 */
#include "core/PreviewStyle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>

namespace {

bool isAsciiLetter(QStringView c)
{
    // A letter with a combining mark arrives as one longer piece, so it fails here and styled()
    // copies it unwrapped.
    if (c.size() != 1)
        return false;
    const char16_t u = c.front().unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isAsciiDigit(QStringView c)
{
    return c.size() == 1 && c.front().unicode() >= u'0' && c.front().unicode() <= u'9';
}

// A letter of any script counts in a command name (\alpha中 is one name).
bool isLetter(QStringView c)
{
    if (c.isEmpty())
        return false;
    // Half of a surrogate pair has no letter category of its own, so a pair is joined before the
    // test; otherwise a letter such as U+1D465 would end a command name.
    const char32_t first = c.size() >= 2 && c.at(0).isHighSurrogate() && c.at(1).isLowSurrogate()
        ? QChar::surrogateToUcs4(c.at(0), c.at(1))
        : c.at(0).unicode();
    return QChar::isLetter(first) || QChar::category(first) == QChar::Number_Letter;
}

// Splits into user-perceived characters (a CR LF pair is one). Pure ASCII needs no
// boundary analysis beyond that pair.
QList<QStringView> characters(const QString& text)
{
    // The views point into `text` and own nothing, so the caller must keep that string alive and
    // unchanged while it uses the list.
    QList<QStringView> out;
    out.reserve(text.size());
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
                out.append(QStringView(text).mid(i, 2));
                ++i;
            } else {
                out.append(QStringView(text).mid(i, 1));
            }
        }
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype pos = finder.position();
        // Guards against an empty piece, which would match no test in styled().
        if (pos > last)
            out.append(QStringView(text).mid(last, pos - last));
        last = pos;
    }
    return out;
}

QString jsonString(const QString& s)
{
    // Quotes and backslashes are escaped so that the value cannot end the literal early: a"b
    // becomes "a\"b". Other text, Chinese included, stays readable as it is.
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            // Control characters, and the two line separators that end a script line.
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace

// Commands, named without the backslash, whose first brace group styled() copies untouched,
// because it holds text, a colour, a label, a length or letters whose font is already chosen. The
// set is built on the first call and lives until the program ends, so the reference stays valid.
const QSet<QString>& PreviewStyle::verbatimArgumentCommands()
{
    static const QSet<QString> names = {
        QStringLiteral("text"), QStringLiteral("mbox"), QStringLiteral("hbox"), QStringLiteral("textnormal"),
        QStringLiteral("textrm"), QStringLiteral("textit"), QStringLiteral("textbf"), QStringLiteral("textsf"),
        QStringLiteral("texttt"), QStringLiteral("mathrm"), QStringLiteral("mathbf"), QStringLiteral("mathit"),
        QStringLiteral("mathsf"), QStringLiteral("mathtt"), QStringLiteral("mathbb"), QStringLiteral("mathcal"),
        QStringLiteral("mathfrak"), QStringLiteral("boldsymbol"), QStringLiteral("operatorname"),
        QStringLiteral("operatornamewithlimits"), QStringLiteral("color"), QStringLiteral("textcolor"),
        QStringLiteral("colorbox"), QStringLiteral("fcolorbox"), QStringLiteral("definecolor"),
        QStringLiteral("label"), QStringLiteral("tag"), QStringLiteral("ref"), QStringLiteral("eqref"),
        QStringLiteral("cite"), QStringLiteral("hspace"), QStringLiteral("vspace"), QStringLiteral("rule"),
        QStringLiteral("raisebox"), QStringLiteral("fontsize"), QStringLiteral("newcommand"),
        QStringLiteral("renewcommand"), QStringLiteral("def"), QStringLiteral("setlength"),
        QStringLiteral("includegraphics"),
    };
    return names;
}

// Environments with a further group after their name that is not mathematics: wrapping the cc of
// \begin{array}{cc} in a font command would break the column layout.
const QSet<QString>& PreviewStyle::environmentsWithColumnSpec()
{
    static const QSet<QString> names = {
        QStringLiteral("array"), QStringLiteral("alignedat"), QStringLiteral("alignat"),
        QStringLiteral("subarray"), QStringLiteral("tabular"),
    };
    return names;
}

// False for italic, regular letters with regular digits, which is how mathematics is set without
// any font command. digitsItalic is left out because styled() writes nothing for it.
bool PreviewStyle::needsRestyling() const
{
    return !(lettersItalic && !lettersBold && !digitsBold);
}

// Builds the object as text, leaving out what is unset: size 20 with no colour and upright digits
// gives {"size":20.0}.
QString PreviewStyle::jsOptions() const
{
    // QString::number never follows the C locale, so the decimal separator stays a point.
    QString out = QStringLiteral("{\"size\":") + QString::number(fontSize, 'f', 1);
    if (colorHex && !colorHex->isEmpty())
        out += QStringLiteral(",\"color\":") + jsonString(*colorHex);
    if (digitsItalic)
        out += QStringLiteral(",\"digitItalic\":true");
    out += u'}';
    return out;
}

// Reads the balanced brace group that opens exactly at `start`. For {a{b}c} at 0, `text` is the
// whole group, `body` is a{b}c and `next` is 7. No value comes back when there is no opening brace
// at `start` or the group is never closed, so the caller can go on from where it was.
std::optional<PreviewStyle::Group> PreviewStyle::readGroup(const QList<QStringView>& chars, qsizetype start)
{
    if (start < 0 || start >= chars.size() || chars.at(start) != u"{")
        return std::nullopt;
    Group g;
    int depth = 0;
    qsizetype i = start;
    while (i < chars.size()) {
        const QStringView c = chars.at(i);
        // A backslash is taken together with the character after it, so that \{ and \} do not
        // change the depth.
        if (c == u"\\" && i + 1 < chars.size()) {
            g.text += c;
            g.text += chars.at(i + 1);
            if (depth == 1) {
                g.body += c;
                g.body += chars.at(i + 1);
            }
            i += 2;
            continue;
        }
        if (c == u"{") {
            ++depth;
            g.text += c;
            if (depth > 1)
                g.body += c;
        } else if (c == u"}") {
            g.text += c;
            // At depth 1 this brace closes the group itself, so it belongs to `text` but not to
            // `body`.
            if (depth == 1) {
                g.next = i + 1;
                return g;
            }
            g.body += c;
            --depth;
        } else {
            g.text += c;
            if (depth >= 1)
                g.body += c;
        }
        ++i;
    }
    return std::nullopt;
}

// With bold upright letters and regular digits, \frac{a}{2} becomes \frac{\mathbf{a}}{2}: the
// command name is kept, and its groups are walked like any other input.
QString PreviewStyle::styled(const QString& latex) const
{
    if (!needsRestyling())
        return latex;
    const QList<QStringView> chars = characters(latex);
    const qsizetype n = chars.size();
    QString out;
    out.reserve(latex.size() + latex.size() / 2);

    // Appends the brace group at `pos` when there is one; returns the position after it.
    auto copyGroup = [&](qsizetype pos, QString* body) -> qsizetype {
        auto group = readGroup(chars, pos);
        // Nothing has been appended at this point, so after -1 the caller continues from its old
        // position without losing or repeating input.
        if (!group)
            return -1;
        out += group->text;
        if (body)
            *body = std::move(group->body);
        return group->next;
    };

    // The longest run from `pos` of characters passing `test`; moves `pos` past it.
    auto takeRun = [&](qsizetype& pos, bool (*test)(QStringView)) {
        QString run;
        while (pos < n && test(chars.at(pos)))
            run += chars.at(pos++);
        return run;
    };

    qsizetype i = 0;
    while (i < n) {
        const QStringView c = chars.at(i);
        if (c == u"\\") {
            // The name: a run of letters, or the one character after the backslash.
            ++i;
            QString name = takeRun(i, isLetter);
            // Covers \{, \, and the double backslash. A lone backslash at the very end leaves the
            // name empty and is copied by itself.
            if (name.isEmpty() && i < n)
                name = chars.at(i++).toString();
            out += c;
            out += name;
            if (name == QLatin1String("begin")) {
                QString body;
                if (const qsizetype next = copyGroup(i, &body); next >= 0) {
                    i = next;
                    // The column group is looked for only after a known environment; elsewhere a
                    // group following \begin{...} is content and must be restyled.
                    if (environmentsWithColumnSpec().contains(body))
                        if (const qsizetype end = copyGroup(i, nullptr); end >= 0)
                            i = end;
                }
            } else if (name == QLatin1String("end") || verbatimArgumentCommands().contains(name)) {
                // Only the group directly after the name is copied: in \textcolor{red}{x} the word
                // red stays, while x is restyled.
                if (const qsizetype next = copyGroup(i, nullptr); next >= 0)
                    i = next;
            }
            continue;
        }
        if (isAsciiLetter(c)) {
            // The whole run goes into one font command, so upright ab gives \mathrm{ab} rather
            // than two commands.
            const QString run = takeRun(i, isAsciiLetter);
            if (lettersBold && lettersItalic)
                out += QStringLiteral("\\mathbfit{") + run + u'}';
            else if (lettersBold)
                out += QStringLiteral("\\mathbf{") + run + u'}';
            else if (lettersItalic)
                out += run;
            else
                out += QStringLiteral("\\mathrm{") + run + u'}';
            continue;
        }
        // The decimal point is no digit and falls through to the plain copy below, so bold 3.14
        // becomes \mathbf{3}.\mathbf{14}.
        if (isAsciiDigit(c)) {
            const QString run = takeRun(i, isAsciiDigit);
            out += digitsBold ? QStringLiteral("\\mathbf{") + run + u'}' : run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QByteArray PreviewStyle::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("fontSize"), fontSize);
    // An unset colour is stored by leaving the key out, which fromJson() accepts.
    if (colorHex)
        o.insert(QStringLiteral("colorHex"), *colorHex);
    o.insert(QStringLiteral("lettersItalic"), lettersItalic);
    o.insert(QStringLiteral("lettersBold"), lettersBold);
    o.insert(QStringLiteral("digitsItalic"), digitsItalic);
    o.insert(QStringLiteral("digitsBold"), digitsBold);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// All or nothing: text that does not parse, a root that is not an object, or a missing or mistyped
// required field gives no value, never a half-filled style. Keys it does not know are ignored.
std::optional<PreviewStyle> PreviewStyle::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue size = o.value(QStringLiteral("fontSize"));
    const QJsonValue color = o.value(QStringLiteral("colorHex"));
    const QJsonValue li = o.value(QStringLiteral("lettersItalic"));
    const QJsonValue lb = o.value(QStringLiteral("lettersBold"));
    const QJsonValue di = o.value(QStringLiteral("digitsItalic"));
    const QJsonValue db = o.value(QStringLiteral("digitsBold"));
    // A missing key reads as an undefined value, which fails these type tests, so they check for
    // presence too. A whole number such as 20 still counts as a double.
    if (!size.isDouble() || !li.isBool() || !lb.isBool() || !di.isBool() || !db.isBool())
        return std::nullopt;
    PreviewStyle s;
    s.fontSize = size.toDouble();
    // The colour alone is optional: missing or null leaves the member as constructed, but another
    // type, such as a number, rejects the whole input.
    if (color.isString())
        s.colorHex = color.toString();
    else if (!color.isUndefined() && !color.isNull())
        return std::nullopt;
    s.lettersItalic = li.toBool();
    s.lettersBold = lb.toBool();
    s.digitsItalic = di.toBool();
    s.digitsBold = db.toBool();
    return s;
}
