// Incoming round-trip links and payloads: no crash or leak; and every value a link is made
// of comes back through urlString and parse unchanged, but for the control characters a
// link never brings into the editor.
#include "formats/RoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)RoundTrip::parse(QUrl(text));
    (void)RoundTrip::parse(QUrl(text, QUrl::StrictMode));
    (void)RoundTrip::parse(QUrl(QStringLiteral("quillex://edit?d=") + text));
    if (const std::optional<RoundTrip> decoded = RoundTrip::decode(text)) {
        if (decoded->latex.isEmpty())
            std::abort();
    }

    // Build a value out of the input and send it through a link.
    if (size > 0 && !text.isEmpty()) {
        const qsizetype cut = text.size() / 2;
        RoundTrip trip{text.left(cut).isEmpty() ? QStringLiteral("x") : text.left(cut), (data[0] & 1) != 0,
                       std::nullopt, std::nullopt};
        if (data[0] & 2)
            trip.historyID = QUuid::createUuidV5(QUuid(), text);
        if ((data[0] & 4) && !text.mid(cut).isEmpty())
            trip.engine = text.mid(cut);
        if (const std::optional<QString> url = trip.urlString(1 << 20)) {
            const std::optional<RoundTrip> back = RoundTrip::parse(QUrl(*url, QUrl::StrictMode));
            // Text that is not valid UTF-8 came in as replacement characters: compare what
            // the value holds, which is what a link can carry.
            RoundTrip expected = trip;
            expected.latex = RoundTrip::withoutControlCharacters(trip.latex);
            if (expected.engine)
                expected.engine = RoundTrip::withoutControlCharacters(*expected.engine);
            if (expected.latex.isEmpty() ? back.has_value() : (!back || !(*back == expected))) {
                std::fprintf(stderr, "round trip lost: %s\n", qPrintable(*url));
                std::abort();
            }
        }
    }
    return 0;
}
