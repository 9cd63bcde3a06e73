#include "formats/RoundTrip.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Encodes whatever it is given, valid JSON or not, so the tests can produce payloads with wrong
// types, missing fields or no JSON at all.
QString payloadOf(const QString& json)
{
    return QString::fromLatin1(json.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Strict mode takes the text as it stands, where the default mode of QUrl would repair some
// mistakes before parse() saw them.
std::optional<RoundTrip> parseText(const QString& url)
{
    return RoundTrip::parse(QUrl(url, QUrl::StrictMode));
}

// Decodes the payload with Qt alone. Text that is not a JSON object yields an empty object, so a
// failure shows up as missing keys in the caller.
QJsonObject decodedPayload(const QString& url)
{
    const QString d = url.mid(QStringLiteral("quillex://edit?d=").size());
    const auto bytes = QByteArray::fromBase64Encoding(d.toLatin1(), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(bytes.decoded).object();
}

TEST(RoundTripLink, MinimalPayload)
{
    const std::optional<QString> url = RoundTrip{QStringLiteral("x"), false, std::nullopt, std::nullopt}.urlString();
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->startsWith(QStringLiteral("quillex://edit?d=")));
    EXPECT_FALSE(url->contains(u'=') && url->indexOf(u'=') != url->indexOf(QStringLiteral("?d=")) + 2);
    const QJsonObject o = decodedPayload(*url);
    // QJsonObject returns its keys sorted, so this compares the exact set: fields without a value
    // are left out and not written as null.
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("d"), QStringLiteral("l"), QStringLiteral("v")}));
    EXPECT_EQ(o.value(QStringLiteral("v")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("l")).toString(), QStringLiteral("x"));
    // toBool() is false for a missing key too. Only together with the key check above does this
    // prove that false was written.
    EXPECT_FALSE(o.value(QStringLiteral("d")).toBool());
}

TEST(RoundTripLink, RoundTrips)
{
    const QUuid id = QUuid::createUuid();
    // The formula mixes characters that each layer treats differently: the Chinese ones take
    // several bytes in UTF-8, while quotes and backslashes must be escaped in JSON.
    const RoundTrip full{QStringLiteral("\\frac{a}{b} + 公式 / \"q\" \\\\ x"), true, id, QStringLiteral("Texo")};
    const std::optional<QString> url = full.urlString();
    ASSERT_TRUE(url.has_value());
    // The id is written in capitals without braces, while QUuid prints small letters, hence
    // toUpper().
    EXPECT_EQ(decodedPayload(*url).value(QStringLiteral("i")).toString(), id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(parseText(*url), full);
    // The same trip through url(), which returns a QUrl instead of a string.
    EXPECT_EQ(RoundTrip::parse(*full.url()), full);
    // An empty engine is not written.
    const RoundTrip noEngine{QStringLiteral("x"), false, std::nullopt, QString()};
    // The one value here that does not come back equal: an engine that is set but empty is skipped
    // on writing and is therefore unset after parsing.
    EXPECT_FALSE(decodedPayload(*noEngine.urlString()).contains(QStringLiteral("e")));
    EXPECT_EQ(parseText(*noEngine.urlString())->engine, std::nullopt);
}

// Checks both sides of the limit: a link of exactly the maximum length is allowed, and one
// character more gives no link at all.
TEST(RoundTripLink, LengthLimit)
{
    // Find formulas whose links are exactly 1,800 and 1,801 characters long.
    std::optional<QString> exact;
    std::optional<QString> over;
    // One more x adds one byte, and unpadded base64 then grows by one or two characters, so some
    // lengths never occur. The two wanted here do: without the 17 characters of the prefix they
    // leave 1,783 and 1,784, with remainders 3 and 0 modulo 4.
    for (int n = 1200; n < 1400 && (!exact || !over); ++n) {
        const QString latex(n, u'x');
        // The generous limit is passed so that links beyond the normal one can still be measured.
        const qsizetype length = RoundTrip{latex, false, std::nullopt, std::nullopt}.urlString(100000)->size();
        if (length == 1800)
            exact = latex;
        if (length == 1801)
            over = latex;
    }
    ASSERT_TRUE(exact && over);
    const auto exactLink = RoundTrip{*exact, false, std::nullopt, std::nullopt}.urlString(RoundTrip::maxURLLength);
    ASSERT_TRUE(exactLink.has_value());
    EXPECT_EQ(exactLink->size(), 1800);
    const RoundTrip tooLong{*over, false, std::nullopt, std::nullopt};
    EXPECT_FALSE(tooLong.urlString(RoundTrip::maxURLLength).has_value());
    // url() takes no limit here and must refuse the same formula.
    EXPECT_FALSE(tooLong.url().has_value());
}

TEST(RoundTripLink, PaddingIsRestored)
{
    // Payload lengths with remainders 2 and 3 modulo 4 (and 0).
    int seen = 0;
    // Three formulas that differ by one byte each cover the three remainders modulo 3, and so each
    // amount of padding: none, one or two characters.
    for (const QString& latex : {QStringLiteral("x"), QStringLiteral("xy"), QStringLiteral("xyz")}) {
        const QString url = *RoundTrip{latex, true, std::nullopt, std::nullopt}.urlString();
        const qsizetype payload = url.size() - 17;
        // Sets one bit per remainder. Bits 0, 2 and 3 give 0b1101; bit 1 stays clear because
        // unpadded base64 never leaves a remainder of 1.
        seen |= 1 << (payload % 4);
        EXPECT_EQ(parseText(url)->latex, latex);
    }
    EXPECT_EQ(seen, 0b1101);
}

TEST(RoundTripLink, ParseAccepts)
{
    // Tolerance in one payload: a higher version number, an unknown key z and an id that is no
    // UUID must not stop the link from opening.
    const QString d = payloadOf(QStringLiteral("{\"v\":2,\"l\":\"x\",\"d\":true,\"i\":\"not-a-uuid\",\"e\":\"\",\"z\":[1]}"));
    // Scheme and host ignore case, and a slash after the host is accepted. Without "//", or with
    // three slashes, QUrl puts "edit" into the path and leaves the host empty, so both places have
    // to be recognised.
    for (const QString& url : {QStringLiteral("quillex://edit?d=") + d, QStringLiteral("QUILLEX://Edit/?d=") + d,
                              QStringLiteral("quillex:edit?d=") + d, QStringLiteral("quillex:///edit/?x=1&d=") + d}) {
        const std::optional<RoundTrip> trip = parseText(url);
        ASSERT_TRUE(trip.has_value()) << qPrintable(url);
        EXPECT_EQ(trip->latex, QStringLiteral("x"));
        EXPECT_TRUE(trip->display);
        EXPECT_EQ(trip->historyID, std::nullopt); // not a UUID: the link still opens
        // Comparing with QString() still requires a value to be present; an unset engine would not
        // be equal.
        EXPECT_EQ(trip->engine, QString());      // taken unchanged, also when empty
    }
    // Padding given explicitly is fine too; the nil UUID is a UUID.
    const QString padded = QString::fromLatin1(
        QByteArray("{\"v\":1,\"l\":\"ab\",\"d\":false,\"i\":\"00000000-0000-0000-0000-000000000000\"}").toBase64());
    // decode() takes the bare payload without a link around it.
    const auto trip = RoundTrip::decode(padded);
    ASSERT_TRUE(trip.has_value());
    // The nil UUID must arrive as a value. Treating it as "no id" would make this fail.
    EXPECT_EQ(trip->historyID, QUuid());
}

TEST(RoundTripLink, ParseRejects)
{
    // The first rejected links carry this valid payload, so it is their scheme, host, path or key
    // that must cause the refusal. The later ones have a correct link around a faulty payload.
    const QString good = payloadOf(QStringLiteral("{\"v\":1,\"l\":\"x\",\"d\":false}"));
    const QStringList bad = {
        QStringLiteral("http://edit?d=") + good,
        QStringLiteral("quillex://word?d=") + good,
        QStringLiteral("quillex://edit/x?d=") + good,
        QStringLiteral("quillex://edit"),
        QStringLiteral("quillex://edit?d="),
        QStringLiteral("quillex://edit?D=") + good,
        QStringLiteral("quillex://edit?d=@@@@"),
        QStringLiteral("quillex://edit?d=") + good.left(good.size() - 5) + QStringLiteral("%3D") + good.right(4),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("not json")),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("[1,2]")),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("{\"v\":1,\"d\":false}")),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("{\"v\":1,\"l\":\"\",\"d\":false}")),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("{\"v\":1,\"l\":\"x\",\"d\":1}")),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("{\"v\":\"1\",\"l\":\"x\",\"d\":false}")),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("{\"v\":1.5,\"l\":\"x\",\"d\":false}")),
        QStringLiteral("quillex://edit?d=") + payloadOf(QStringLiteral("{\"v\":1,\"l\":\"x\",\"d\":false,\"e\":5}")),
    };
    // Types are strict: "1" or 1.5 as version, 1 as the display flag and 5 as engine refuse the
    // whole link, unlike a malformed id, which is only ignored.
    for (const QString& url : bad)
        EXPECT_FALSE(parseText(url).has_value()) << qPrintable(url);
}

// What a link carries is outside input: control characters other than tab and line feed
// never reach the editor or the history.
TEST(RoundTripLink, ControlCharactersAreDropped)
{
    const struct
    {
        QString latex;
        // Unset means that parsing must fail, which differs from a formula that was merely
        // shortened.
        std::optional<QString> kept;
    } cases[] = {
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("ab")},
        {QStringLiteral("x\r\n\ty\u001b[31m\u007f\u0085z"), QStringLiteral("x\n\ty[31mz")},
        {QString(QChar(0)) + QChar(0x1f), std::nullopt}, // nothing left: no formula
    };
    for (const auto& c : cases) {
        // The engine name gets a null character in each case, so the cleaning is checked for both
        // texts. In the second case only the escape character goes; the printable "[31m" behind it
        // stays.
        const auto parsed = parseText(*RoundTrip{c.latex, false, std::nullopt, QStringLiteral("Te") + QChar(0) + QStringLiteral("xo")}.urlString());
        // Both sides must agree on whether there is a result before the values are read.
        ASSERT_EQ(parsed.has_value(), c.kept.has_value()) << c.latex.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->latex, *c.kept);
            EXPECT_EQ(parsed->engine, QStringLiteral("Texo"));
        }
    }
}

TEST(RoundTripLink, OversizedPayloadIsRefusedBeforeDecoding)
{
    const QString latex(60000, u'x');
    // The limit of 1 << 20 lets the writer produce a link far longer than it would by default.
    const QString url = *RoundTrip{latex, false, std::nullopt, std::nullopt}.urlString(1 << 20);
    // Guards the test itself: 60,000 bytes take at least 80,000 characters in base64, and if the
    // limit were raised above that, the checks below would prove nothing.
    ASSERT_GT(url.size() - 17, RoundTrip::maxPayloadLength);
    EXPECT_FALSE(parseText(url).has_value());
    // The limit holds for the bare payload as well, not only on the way through parse().
    EXPECT_FALSE(RoundTrip::decode(url.mid(17)).has_value());
    // Just below the limit still opens.
    const QString smaller(40000, u'x');
    const QString ok = *RoundTrip{smaller, false, std::nullopt, std::nullopt}.urlString(1 << 20);
    // Confirms that this link lies within the limit, so its success shows that size alone made the
    // difference.
    ASSERT_LE(ok.size() - 17, RoundTrip::maxPayloadLength);
    EXPECT_EQ(parseText(ok)->latex, smaller);
}

} // namespace
