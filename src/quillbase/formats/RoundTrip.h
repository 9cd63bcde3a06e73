#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// The round-trip link carried by an inserted equation: quillex://edit?d=<payload>, the
// payload being compact JSON {"v":1,"l":latex,"d":display[,"i":id][,"e":engine]} in
// URL-safe base64 without padding.
struct RoundTrip
{
    static constexpr QLatin1StringView scheme{"quillex"};
    static constexpr QLatin1StringView host{"edit"};
    static constexpr int maxURLLength = 1800;
    // Incoming payloads longer than this are refused before decoding.
    static constexpr qsizetype maxPayloadLength = 64 * 1024;

    QString latex;
    bool display = false;
    std::optional<QUuid> historyID;
    std::optional<QString> engine;

    // The link text, or nothing when it would be longer than maxLength characters.
    std::optional<QString> urlString(int maxLength = maxURLLength) const;
    std::optional<QUrl> url() const;

    // The value an incoming link carries, or nothing.
    static std::optional<RoundTrip> parse(const QUrl& url);
    // One payload text (URL-safe base64, padding optional).
    static std::optional<RoundTrip> decode(const QString& text);
    // A text as a link brings it into the editor and the history: control characters other
    // than tab and line feed dropped (a NUL would otherwise be stored as it came).
    static QString withoutControlCharacters(const QString& text);

    bool operator==(const RoundTrip&) const = default;
};
