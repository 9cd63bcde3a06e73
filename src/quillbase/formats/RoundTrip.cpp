#include "formats/RoundTrip.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace {

// Strict standard base64: only the alphabet, padding only at the end.
std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    // Requires the padding to be in place already; decode() restores it before calling.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                              || c == '/';
        if (c == '=') {
            // Once a "=" has been counted, a further alphabet character is refused, so "AB=C"
            // fails while "ABC=" passes.
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    // Three arise when decode() pads a payload whose length leaves a remainder of 1, such as 5
    // characters: no base64 text has that length.
    if (padding > 2)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// The 36-character form 8-4-4-4-12 of hexadecimal digits, either case.
bool isUuidText(const QString& text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype k = 0; k < 36; ++k) {
        const char16_t c = text[k].unicode();
        if (k == 8 || k == 13 || k == 18 || k == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QString> RoundTrip::urlString(int maxLength) const
{
    QJsonObject payload;
    payload.insert(QStringLiteral("v"), 1);
    payload.insert(QStringLiteral("l"), latex);
    payload.insert(QStringLiteral("d"), display);
    // Absent optional fields are left out rather than written as null, which keeps the link short;
    // decode() treats both alike.
    if (historyID)
        payload.insert(QStringLiteral("i"), historyID->toString(QUuid::WithoutBraces).toUpper());
    if (engine && !engine->isEmpty())
        payload.insert(QStringLiteral("e"), *engine);
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const QByteArray encoded = json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (encoded.size() + 17 > maxLength)
        return std::nullopt;
    return QStringLiteral("quillex://edit?d=") + QString::fromLatin1(encoded);
}

std::optional<QUrl> RoundTrip::url() const
{
    const std::optional<QString> text = urlString(maxURLLength);
    if (!text)
        return std::nullopt;
    QUrl u(*text, QUrl::StrictMode);
    if (!u.isValid())
        return std::nullopt;
    return u;
}

std::optional<RoundTrip> RoundTrip::parse(const QUrl& url)
{
    if (!url.isValid() || url.scheme().toLower() != scheme)
        return std::nullopt;
    QString target = url.host() + url.path(QUrl::FullyDecoded);
    while (target.startsWith(u'/'))
        target.remove(0, 1);
    while (target.endsWith(u'/'))
        target.chop(1);
    if (target.toLower() != host)
        return std::nullopt;

    // An oversized query is refused before it is even split (percent escapes triple a
    // payload at most); the payload itself is measured again before base64 decoding.
    if (url.query(QUrl::FullyEncoded).size() > 3 * maxPayloadLength)
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first != u"d")
            continue;
        // The first "d" decides: if it is empty or does not decode, a later one is not tried.
        if (item.second.isEmpty())
            return std::nullopt;
        return decode(item.second);
    }
    return std::nullopt;
}

QString RoundTrip::withoutControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Drops the C0 controls but tab and line feed, then DEL and the C1 controls. "\r\n" thus
        // becomes "\n".
        if ((u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7f && u <= 0x9f))
            continue;
        out.append(c);
    }
    return out;
}

std::optional<RoundTrip> RoundTrip::decode(const QString& text)
{
    if (text.size() > maxPayloadLength)
        return std::nullopt;
    QByteArray b64 = text.toLatin1();
    // toLatin1() cannot represent characters above U+00FF and replaces them; comparing with the
    // original detects that, so a replacement is not decoded as if it had been sent.
    if (QString::fromLatin1(b64) != text)
        return std::nullopt; // not base64 at all
    // Turns the URL-safe alphabet back into the standard one and restores the omitted padding, as
    // strictBase64() accepts nothing else: 6 characters gain two "=".
    b64.replace('-', '+').replace('_', '/');
    while (b64.size() % 4 != 0)
        b64.append('=');
    const std::optional<QByteArray> bytes = strictBase64(b64);
    if (!bytes)
        return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();

    // v, l and d are required with their types; i and e are optional (null is absent).
    const QJsonValue v = o.value(QStringLiteral("v"));
    // JSON numbers arrive as doubles, so a whole number is recognised by truncation: 1.0 passes
    // and 1.5 does not.
    if (!v.isDouble() || std::trunc(v.toDouble()) != v.toDouble())
        return std::nullopt;
    const QJsonValue l = o.value(QStringLiteral("l"));
    const QJsonValue d = o.value(QStringLiteral("d"));
    if (!l.isString() || !d.isBool())
        return std::nullopt;
    const QJsonValue i = o.value(QStringLiteral("i"));
    const QJsonValue e = o.value(QStringLiteral("e"));
    if (!(i.isUndefined() || i.isNull() || i.isString()) || !(e.isUndefined() || e.isNull() || e.isString()))
        return std::nullopt;
    const QString latex = withoutControlCharacters(l.toString());
    // Tested after the cleaning, so LaTeX made up only of control characters counts as empty too.
    if (latex.isEmpty())
        return std::nullopt;

    RoundTrip trip;
    trip.latex = latex;
    trip.display = d.toBool();
    // An ID of another form, for instance in braces, does not refuse the link; historyID just
    // stays unset. A value of i that is neither a string nor null has already been refused above.
    if (i.isString() && isUuidText(i.toString()))
        trip.historyID = QUuid::fromString(i.toString());
    if (e.isString())
        trip.engine = withoutControlCharacters(e.toString());
    return trip;
}
