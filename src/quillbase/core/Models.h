#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The recognition engine the user chose.
enum class EngineKind { texo, ppformula, ai };

namespace EngineKinds {
QList<EngineKind> allCases();                               // texo, ppformula, ai
QString rawValue(EngineKind kind);                          // "texo", "ppformula", "ai"
std::optional<EngineKind> fromRawValue(const QString& raw); // exact match only
EngineKind stored(const QString& raw);                      // "local" and anything unknown read as texo
QString title(EngineKind kind);                             // through L()
QString subtitle(EngineKind kind);                          // through L()
} // namespace EngineKinds

// One recognition result.
struct EngineOutput
{
    enum class Confidence { high, low };

    QString latex;
    QString plainText;
    std::optional<QString> note;
    Confidence confidence = Confidence::high;

    static QString confidenceRaw(Confidence c);                           // "high", "low"
    static std::optional<Confidence> confidenceFromRaw(const QString& raw);

    bool operator==(const EngineOutput&) const = default;
};

// Why a recognition failed. The description is composed whole and passed through L().
struct RecognitionError
{
    enum class Kind { badConfiguration, network, server, malformedResponse, emptyImage, noTextFound, missingAPIKey };

    Kind kind = Kind::badConfiguration;
    QString message;   // badConfiguration, network, server, malformedResponse
    int status = 0;    // server

    static RecognitionError badConfiguration(const QString& message) { return {Kind::badConfiguration, message, 0}; }
    static RecognitionError network(const QString& message) { return {Kind::network, message, 0}; }
    static RecognitionError server(int status, const QString& message) { return {Kind::server, message, status}; }
    static RecognitionError malformedResponse(const QString& message) { return {Kind::malformedResponse, message, 0}; }
    static RecognitionError emptyImage() { return {Kind::emptyImage, {}, 0}; }
    static RecognitionError noTextFound() { return {Kind::noTextFound, {}, 0}; }
    static RecognitionError missingAPIKey() { return {Kind::missingAPIKey, {}, 0}; }

    QString errorDescription() const;

    bool operator==(const RecognitionError&) const = default;
};

// One entry of the persistent history.
struct HistoryItem
{
    QUuid id;
    QString latex;
    QString plainText;
    QString engine;
    QDateTime createdAt;
    std::optional<QString> imageFile;

    // Upper-case 36-character form, as stored in history.json.
    static QString idText(const QUuid& id);

    QString previewTitle() const;
    QString engineLabel() const { return engineLabel(engine); }
    // The label of an entry's stored engine text, in the language in force.
    static QString engineLabel(const QString& engine);

    // createdAt is written as ISO 8601 UTC with whole seconds.
    QJsonObject toJson() const;
    // Needs id, latex, plainText, engine and createdAt; imageFile is optional.
    static std::optional<HistoryItem> fromJson(const QJsonObject& object);

    bool operator==(const HistoryItem& other) const;
};

size_t qHash(const HistoryItem& item, size_t seed = 0) noexcept;

// One picture handed to an engine.
struct ImagePayload
{
    QImage image;
};
