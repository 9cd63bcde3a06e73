/*
 * Walks an XML text held in memory once, front to back, and hands out one token per readNext()
 * call. readNext() looks at the character at m_pos and passes control to the function for that
 * kind of markup, which moves m_pos past what it took; comments and processing instructions are
 * skipped inside the loop. The names in m_open tie start tags to end tags, and m_rootEnded marks
 * that the root has closed. Names and most text are views into the input; only values with
 * references are rebuilt, in m_resolved. Whatever the code does not recognise yields
 * Token::unsupported, after which m_pos may stand mid-markup and reading must stop.
 */
#include "formats/PlainXmlReader.h"

#include <algorithm>
#include <array>

namespace {

// The classes of the ASCII characters in names and markup, looked up for every one read.
enum : quint8 { nameStart = 1, nameCharacter = 2, space = 4 };

constexpr std::array<quint8, 128> asciiClasses = [] {
    std::array<quint8, 128> classes{};
    // One loop fills both cases: for u'c' the second index is u'c' - u'a' + u'A', which is u'C'.
    for (char16_t c = u'a'; c <= u'z'; ++c)
        classes[c] = classes[c - u'a' + u'A'] = nameStart | nameCharacter;
    classes[u'_'] = nameStart | nameCharacter;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        classes[c] = nameCharacter;
    classes[u'-'] = classes[u'.'] = nameCharacter;
    // Carriage returns are left out: QXmlStreamReader normalises line ends.
    classes[u' '] = classes[u'\t'] = classes[u'\n'] = space;
    return classes;
}();

bool is(char16_t c, quint8 characterClass)
{
    // The range test comes first because it keeps the index inside the 128 entries; a character
    // beyond ASCII belongs to no class.
    return c < 0x80 && (asciiClasses[c] & characterClass);
}

bool isSpace(char16_t c)
{
    return is(c, space);
}

bool isNameStart(char16_t c)
{
    return is(c, nameStart);
}

bool isNameCharacter(char16_t c)
{
    return is(c, nameCharacter);
}

// The length of the character at i when XML allows it as it is: 2 for a surrogate pair, 1
// for another, 0 for a control character but tab and line feed, a carriage return, a lone
// surrogate, U+FFFE and U+FFFF.
qsizetype plainCharacter(QStringView s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    if (c >= 0x20 && c < 0xD800)
        return 1;
    if (c < 0x20)
        return c == u'\t' || c == u'\n' ? 1 : 0;
    if (c <= 0xDBFF)
        return i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 0;
    // A valid pair is stepped over as 2 from its high half, so a low surrogate met here has no
    // partner.
    if (c <= 0xDFFF)
        return 0;
    return c < 0xFFFE ? 1 : 0;
}

bool allPlain(QStringView s)
{
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n = plainCharacter(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Judges the value of a character reference, not a character written out. It therefore admits
// U+000D, which plainCharacter() refuses: "&#13;" is legal where a literal carriage return would
// be normalised.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference that starts at i with "&": its length and the character it stands for,
// or 0 when it is not one of the predefined entities or a character reference to a
// character XML allows.
qsizetype reference(QStringView s, qsizetype i, char32_t* character)
{
    const QStringView rest = s.mid(i);
    // The shortest references, "&lt;" and "&#9;", take 4 characters; the test also keeps the reads
    // of rest[1] and rest[2] in bounds.
    if (rest.size() < 4)
        return 0;
    if (rest[1] != u'#') {
        // The names include "&" and ";", so a prefix match is a whole match and "&ltx;" finds
        // nothing.
        static constexpr struct
        {
            QStringView name;
            char16_t character;
        } entities[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
        for (const auto& e : entities) {
            if (rest.startsWith(e.name)) {
                *character = e.character;
                return e.name.size();
            }
        }
        return 0;
    }
    const bool hex = rest[2] == u'x';
    const qsizetype first = hex ? 3 : 2;
    // Enough digits for U+10FFFF; longer ones (leading zeros) are left to Qt.
    const qsizetype last = first + (hex ? 6 : 7);
    // For "&#x41;" first is 3, the digits give 4 * 16 + 1 = 65, j stops at 5 on the ";" and 6 is
    // returned. The digit limit also keeps the value from overflowing: at most 0xFFFFFF or
    // 9999999.
    char32_t value = 0;
    qsizetype j = first;
    for (; j < rest.size() && j < last; ++j) {
        const char16_t c = rest[j].unicode();
        char32_t digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + digit;
    }
    // Refuses "&#;" for want of digits, a reference cut off by the end of the text, and one with
    // more digits than the limit, where rest[j] is still a digit.
    if (j == first || j >= rest.size() || rest[j] != u';' || !isXmlCharacter(value))
        return 0;
    *character = value;
    return j + 1;
}

// Text whose references were all found by reference(), with each one resolved.
void appendResolved(QString& out, QStringView text)
{
    // "a&lt;b" goes out as "a", then "<" with from at 1 + 4 = 5, then "b" after the loop. Each "&"
    // must start a reference that reference() accepts: a length of 0 would leave from on the same
    // "&" and the loop would not end.
    qsizetype from = 0;
    for (qsizetype i = text.indexOf(u'&'); i >= 0; i = text.indexOf(u'&', from)) {
        out += text.mid(from, i - from);
        char32_t c = 0;
        from = i + reference(text, i, &c);
        // QString holds UTF-16, so a character above U+FFFF, such as "&#x1F600;", takes two units.
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    }
    out += text.mid(from);
}

// Compares names as written, prefix included. Up to 16 attributes need at most 120 comparisons and
// no allocation; beyond that a sorted copy avoids quadratic cost on tags with very many
// attributes, and leaves the attributes themselves in document order.
bool hasRepeatedName(const std::vector<PlainXmlReader::Attribute>& attributes)
{
    const size_t n = attributes.size();
    if (n <= 16) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (attributes[i].name == attributes[j].name)
                    return true;
        return false;
    }
    std::vector<QStringView> names;
    names.reserve(n);
    for (const PlainXmlReader::Attribute& a : attributes)
        names.push_back(a.name);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

} // namespace

PlainXmlReader::Token PlainXmlReader::readNext()
{
    // "<a/>" is one tag but two tokens: startTag() reported the start, and the end follows here
    // before m_pos is looked at again.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return endElement();
    }
    while (m_pos < m_xml.size()) {
        if (m_xml[m_pos] != u'<') {
            if (!m_open.empty())
                return characters();
            // Outside the root only white space stands between the markup.
            if (!skipSpace())
                return Token::unsupported;
            continue;
        }
        // at() gives 0 past the end, so a lone "<" at the end falls to startTag(), which refuses
        // it for lack of a name.
        switch (at(m_pos + 1)) {
        case u'/':
            return endTag();
        case u'?':
            if (!skipProcessingInstruction())
                return Token::unsupported;
            continue;
        case u'!':
            if (startsWith(u"<!--")) {
                if (!skipComment())
                    return Token::unsupported;
                continue;
            }
            if (!m_open.empty() && startsWith(u"<![CDATA["))
                return cdata();
            return Token::unsupported; // a document type, or CDATA outside the root
        default:
            return startTag();
        }
    }
    // The text may end only after the root has closed. An empty document or an element still open
    // leaves m_rootEnded false, so neither passes for a complete document.
    return m_rootEnded ? Token::endDocument : Token::unsupported;
}

PlainXmlReader::Token PlainXmlReader::startTag()
{
    if (m_rootEnded)
        return Token::unsupported; // a second root
    ++m_pos;
    QStringView name;
    if (!readName(true, &name))
        return Token::unsupported;
    m_attributes.clear();
    qsizetype resolvedSize = 0; // an upper bound: a resolved reference is shorter than it
    for (;;) {
        // White space is optional before ">" and "/>" but required before an attribute, so its
        // presence is remembered: in a="1"b="2" the second name is refused.
        const bool spaced = skipSpace();
        const char16_t c = at(m_pos);
        if (c == u'>') {
            ++m_pos;
            break;
        }
        if (c == u'/') {
            if (at(m_pos + 1) != u'>')
                return Token::unsupported;
            m_pos += 2;
            m_pendingEnd = true;
            break;
        }
        QStringView attribute;
        if (!spaced || !readName(true, &attribute))
            return Token::unsupported;
        skipSpace();
        if (at(m_pos) != u'=')
            return Token::unsupported;
        ++m_pos;
        skipSpace();
        // attributeValue() stops just past the closing quote. With the opening quote at 10 and the
        // value "xy", valueStart is 11, m_pos ends at 14 and the length is 14 - 1 - 11 = 2.
        const qsizetype valueStart = m_pos + 1;
        if (!attributeValue(&resolvedSize))
            return Token::unsupported;
        m_attributes.push_back({attribute, m_xml.mid(valueStart, m_pos - 1 - valueStart)});
    }
    if (hasRepeatedName(m_attributes))
        return Token::unsupported;
    if (resolvedSize > 0) {
        // Reserved once, so that the views into it stay where they are.
        m_resolved.truncate(0);
        m_resolved.reserve(resolvedSize);
        for (Attribute& a : m_attributes) {
            if (!a.val.contains(u'&'))
                continue;
            // Each resolved value is the tail of the buffer at this moment; later values are added
            // behind it, and the fixed length of the view keeps them out.
            const qsizetype from = m_resolved.size();
            appendResolved(m_resolved, a.val);
            a.val = QStringView(m_resolved).mid(from);
        }
    }
    // Pushed for "<a/>" as well, since endElement() pops a name whichever way the element ends.
    m_open.push_back(name);
    m_name = name;
    return Token::startElement;
}

// Starts on the opening quote and on success leaves m_pos behind the closing one. A value with a
// reference adds its unresolved length to resolvedSize: "a&amp;b" adds 7 although 3 characters
// remain. Values without one add nothing, as they stay views into the input.
bool PlainXmlReader::attributeValue(qsizetype* resolvedSize)
{
    const char16_t quote = at(m_pos);
    if (quote != u'"' && quote != u'\'')
        return false;
    const qsizetype start = ++m_pos;
    bool hasReference = false;
    while (m_pos < m_xml.size()) {
        const char16_t c = m_xml[m_pos].unicode();
        if (c == quote) {
            if (hasReference)
                *resolvedSize += m_pos - start;
            ++m_pos;
            return true;
        }
        if (c == u'<')
            return false;
        if (c == u'&') {
            char32_t resolved = 0;
            const qsizetype length = reference(m_xml, m_pos, &resolved);
            // White space in a value is normalised and a reference to it is not: left to Qt.
            if (length == 0 || resolved < 0x20)
                return false;
            hasReference = true;
            m_pos += length;
            continue;
        }
        // plainCharacter() lets a tab and a line feed through, which would be wrong for a value,
        // so everything below 0x20 is stopped before it is asked.
        const qsizetype n = c < 0x20 ? 0 : plainCharacter(m_xml, m_pos);
        if (n == 0)
            return false;
        m_pos += n;
    }
    return false;
}

PlainXmlReader::Token PlainXmlReader::endTag()
{
    m_pos += 2;
    QStringView name;
    if (!readName(true, &name))
        return Token::unsupported;
    skipSpace();
    // Names are compared as written, so the prefixes must match too. The empty() test must precede
    // back(), which needs an element.
    if (at(m_pos) != u'>' || m_open.empty() || m_open.back() != name)
        return Token::unsupported;
    ++m_pos;
    m_name = name;
    return endElement();
}

// Needs an open element. m_name is already right: endTag() has set it, and for an empty-element
// tag it still holds the name from startTag().
PlainXmlReader::Token PlainXmlReader::endElement()
{
    m_open.pop_back();
    m_rootEnded = m_open.empty();
    return Token::endElement;
}

// Runs up to the next "<" or the end of the text. A comment, a CDATA section or a processing
// instruction in between splits the text, so a caller has to join several tokens to get an
// element's whole text.
PlainXmlReader::Token PlainXmlReader::characters()
{
    const qsizetype start = m_pos;
    const qsizetype size = m_xml.size();
    bool hasReference = false;
    while (m_pos < size) {
        const char16_t c = m_xml[m_pos].unicode();
        // The common case in a single test; only characters that may need special treatment get
        // past it.
        if (c >= 0x20 && c < 0xD800 && c != u'<' && c != u'&' && c != u']') {
            ++m_pos;
            continue;
        }
        if (c == u'<')
            break;
        if (c == u'&') {
            char32_t resolved = 0;
            const qsizetype length = reference(m_xml, m_pos, &resolved);
            if (length == 0)
                return Token::unsupported;
            hasReference = true;
            m_pos += length;
            continue;
        }
        if (c == u']') {
            if (startsWith(u"]]>"))
                return Token::unsupported; // not allowed in content
            ++m_pos;
            continue;
        }
        const qsizetype n = plainCharacter(m_xml, m_pos);
        if (n == 0)
            return Token::unsupported;
        m_pos += n;
    }
    m_text = m_xml.mid(start, m_pos - start);
    if (hasReference) {
        // The buffer is shared with the resolved attribute values of the last start tag, so those
        // must be used before the text is read. No reserve is needed, as the view is taken after
        // the last append.
        m_resolved.truncate(0);
        appendResolved(m_resolved, m_text);
        m_text = m_resolved;
    }
    return Token::characters;
}

// "&" and "<" are plain characters here, so nothing is resolved. An empty section still reports a
// token, with empty text.
PlainXmlReader::Token PlainXmlReader::cdata()
{
    const qsizetype start = m_pos + 9; // "<![CDATA["
    const qsizetype end = m_xml.indexOf(u"]]>", start);
    if (end < 0 || !allPlain(m_xml.mid(start, end - start)))
        return Token::unsupported;
    m_text = m_xml.mid(start, end - start);
    m_pos = end + 3;
    return Token::characters;
}

bool PlainXmlReader::skipComment()
{
    const qsizetype start = m_pos + 4; // "<!--"
    // The search begins behind the opening dashes, so "<!-->" does not close itself. The first
    // "--" decides: in "<!-- a -- b -->" a space follows it and the comment is refused.
    const qsizetype end = m_xml.indexOf(u"--", start);
    // "--" may only end a comment.
    if (end < 0 || at(end + 2) != u'>' || !allPlain(m_xml.mid(start, end - start)))
        return false;
    m_pos = end + 3;
    return true;
}

bool PlainXmlReader::skipProcessingInstruction()
{
    // A declaration counts only at the very start. Anywhere else it reaches the target test below
    // and is refused, as is "<?xml-stylesheet", where no space follows "xml".
    if (m_pos == 0 && startsWith(u"<?xml") && isSpace(at(5)))
        return skipDeclaration();
    m_pos += 2;
    QStringView target;
    // Targets starting with "xml" are reserved; Qt takes some for a misplaced declaration.
    if (!readName(false, &target) || target.left(3).compare(u"xml", Qt::CaseInsensitive) == 0)
        return false;
    const qsizetype end = m_xml.indexOf(u"?>", m_pos);
    // "<?a?>" has no data and passes; otherwise white space must part the target from its data, so
    // "<?a+b?>" is refused.
    if (end < 0 || (end > m_pos && !isSpace(at(m_pos))) || !allPlain(m_xml.mid(m_pos, end - m_pos)))
        return false;
    m_pos = end + 2;
    return true;
}

// <?xml version="1.0" encoding="..." standalone="yes|no"?>, the last two optional. As the
// text is already decoded, the encoding named is not obeyed, as in QXmlStreamReader.
bool PlainXmlReader::skipDeclaration()
{
    static constexpr QStringView names[] = {u"version", u"encoding", u"standalone"};
    m_pos += 5; // "<?xml"
    int next = 0; // in this order, the version first
    for (;;) {
        const bool spaced = skipSpace();
        if (startsWith(u"?>"))
            break;
        QStringView name;
        if (!spaced || !readName(false, &name))
            return false;
        const int index = int(std::find(std::begin(names), std::end(names), name) - std::begin(names));
        // An index of 3 means the name was not found. After the version next is 1, after
        // standalone it is 3, so a repeated name or an encoding after standalone has an index
        // below next and is refused.
        if (index == 3 || index < next || (next == 0 && index != 0))
            return false;
        next = index + 1;
        skipSpace();
        if (at(m_pos) != u'=')
            return false;
        ++m_pos;
        skipSpace();
        const char16_t quote = at(m_pos);
        const qsizetype end = quote == u'"' || quote == u'\'' ? m_xml.indexOf(QChar(quote), m_pos + 1) : -1;
        if (end < 0)
            return false;
        const QStringView value = m_xml.mid(m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
        bool valid = false;
        switch (index) {
        case 0:
            valid = value == u"1.0";
            break;
        case 1:
            // An encoding name starts with a letter, while isNameStart() also takes "_", which is
            // therefore ruled out separately; "UTF-8" passes.
            valid = !value.isEmpty() && isNameStart(value[0].unicode()) && value[0] != u'_'
                    && std::all_of(value.begin(), value.end(), [](QChar c) { return isNameCharacter(c.unicode()); });
            break;
        default:
            valid = value == u"yes" || value == u"no";
            break;
        }
        if (!valid)
            return false;
    }
    m_pos += 2;
    // Still 0 when the loop ended without an attribute, so a declaration without a version is
    // refused.
    return next > 0;
}

// Tells whether it moved, for callers where white space is required and not merely allowed.
bool PlainXmlReader::skipSpace()
{
    const qsizetype from = m_pos;
    const qsizetype size = m_xml.size();
    while (m_pos < size && isSpace(m_xml[m_pos].unicode()))
        ++m_pos;
    return m_pos > from;
}

// An ASCII name, with one colon when qualified.
bool PlainXmlReader::readName(bool qualified, QStringView* name)
{
    // On failure m_pos may already have moved and *name is untouched, so callers give up and do
    // not try another reading.
    const qsizetype start = m_pos;
    const qsizetype size = m_xml.size();
    const QChar* text = m_xml.data();
    auto part = [&] {
        if (m_pos >= size || !isNameStart(text[m_pos].unicode()))
            return false;
        ++m_pos;
        while (m_pos < size && isNameCharacter(text[m_pos].unicode()))
            ++m_pos;
        return true;
    };
    if (!part())
        return false;
    // "w:val" becomes one view of 5 characters. "w:" fails because a name must follow the colon,
    // and an unqualified "a:b" fails at the test below.
    if (qualified && at(m_pos) == u':') {
        ++m_pos;
        if (!part())
            return false;
    }
    // A second colon or a letter beyond ASCII: Qt's rules apply.
    const char16_t c = at(m_pos);
    if (c == u':' || c >= 0x80)
        return false;
    *name = m_xml.mid(start, m_pos - start);
    return true;
}
