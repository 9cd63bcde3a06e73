/*
 * Converts recognition and history records between their in-memory, stored and displayed forms.
 * Enum values and history entries are written as fixed strings and JSON keys; reading them back
 * gives nothing when a value does not fit, except that stored() falls back to texo. Titles, labels
 * and error descriptions are looked up through L() at each call, so they follow the language in
 * force while the stored data stays unchanged. A new history field has to be added to toJson(),
 * fromJson(), the comparison and the hash together.
 */
#include "core/Models.h"

#include "core/RawValues.h"
#include "l10n/L10n.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

namespace EngineKinds {

QList<EngineKind> allCases()
{
    // These are the candidates fromRawValue() hands over for matching, so a new kind has to be
    // listed here as well as in the switches below.
    return {EngineKind::texo, EngineKind::ppformula, EngineKind::ai};
}

QString rawValue(EngineKind kind)
{
    switch (kind) {
    case EngineKind::texo: return QStringLiteral("texo");
    case EngineKind::ppformula: return QStringLiteral("ppformula");
    case EngineKind::ai: return QStringLiteral("ai");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; it gets the
    // same default as stored().
    return QStringLiteral("texo");
}

std::optional<EngineKind> fromRawValue(const QString& raw)
{
    return caseWithRawValue(allCases(), rawValue, raw);
}

EngineKind stored(const QString& raw)
{
    return fromRawValue(raw).value_or(EngineKind::texo);
}

QString title(EngineKind kind)
{
    switch (kind) {
    case EngineKind::texo: return L(QStringLiteral("快速识别"));
    case EngineKind::ppformula: return L(QStringLiteral("混排识别"));
    case EngineKind::ai: return L(QStringLiteral("AI 高精度"));
    }
    return {};
}

QString subtitle(EngineKind kind)
{
    switch (kind) {
    case EngineKind::texo: return L(QStringLiteral("公式专用模型 · 离线 · 秒出结果"));
    case EngineKind::ppformula: return L(QStringLiteral("5 万词表 · 中英文混排 · 离线 · 1-9 秒"));
    case EngineKind::ai: return L(QStringLiteral("视觉大模型 · 需联网 · 复杂公式更准"));
    }
    return {};
}

} // namespace EngineKinds

QString EngineOutput::confidenceRaw(Confidence c)
{
    return c == Confidence::high ? QStringLiteral("high") : QStringLiteral("low");
}

std::optional<EngineOutput::Confidence> EngineOutput::confidenceFromRaw(const QString& raw)
{
    // The match is exact, case included: "High" gives nothing.
    if (raw == QLatin1String("high"))
        return Confidence::high;
    if (raw == QLatin1String("low"))
        return Confidence::low;
    return std::nullopt;
}

namespace {

// What a service's error body says for people: the message of an OpenAI-style
// {"error":{"message":…}}, or of {"error":…}, {"message":…} or {"detail":…}; any other body
// (HTML, plain text, JSON cut short) as it is.
QString serverMessage(const QString& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    // Also true for a JSON array and for text that does not parse, since both leave a document
    // without an object.
    if (!document.isObject())
        return body;
    const QJsonObject reply = document.object();
    const QJsonValue error = reply.value(QStringLiteral("error"));
    // The candidates are tried from the most specific to the least. A value of the wrong type
    // converts to an empty object or string and is passed over: with {"error":"busy"} the first
    // candidate is empty and the second gives "busy".
    for (const QJsonValue& said : {error.toObject().value(QStringLiteral("message")), error,
                                   reply.value(QStringLiteral("message")), reply.value(QStringLiteral("detail"))}) {
        if (const QString text = said.toString().trimmed(); !text.isEmpty())
            return text;
    }
    return body;
}

} // namespace

QString RecognitionError::errorDescription() const
{
    // The message, too, is looked up at every read: an engine's own words ("Texo 模型尚未下载…")
    // would otherwise stay Chinese inside an English frame, or keep the language they were made in.
    switch (kind) {
    case Kind::badConfiguration: return L(QStringLiteral("接口配置有误：") + L(message));
    case Kind::network: return L(QStringLiteral("网络请求失败：") + L(message));
    case Kind::server:
        // Unlike the other kinds, the server's words get no lookup of their own; they go into the
        // sentence, which then passes through L() whole.
        return L(QStringLiteral("服务返回错误（HTTP ") + QString::number(status) + QStringLiteral("）：") + serverMessage(message));
    case Kind::malformedResponse: return L(QStringLiteral("返回内容无法解析：") + L(message));
    case Kind::emptyImage: return L(QStringLiteral("图像为空，无法识别"));
    case Kind::noTextFound: return L(QStringLiteral("没有在图里找到可识别的文字或公式"));
    case Kind::missingAPIKey: return L(QStringLiteral("尚未填写 API Key，请到设置里配置"));
    }
    return {};
}

QString HistoryItem::idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString HistoryItem::previewTitle() const
{
    // The first line that is not empty, found without copying the others.
    for (const QStringView line : QStringView(latex).tokenize(u'\n', Qt::SkipEmptyParts))
        return line.toString();
    // A text made only of line breaks has no line to offer above, so it comes back as it is; the
    // placeholder is for a truly empty one.
    if (!latex.isEmpty())
        return latex;
    return L(QStringLiteral("（空）"));
}

QString HistoryItem::engineLabel(const QString& engine)
{
    // A label the program itself stores was stored in the language of the moment: one saved
    // in English reads in Chinese too. The stored text stays as it is.
    static const QStringList known = {QStringLiteral("快速识别"), QStringLiteral("混排识别"), QStringLiteral("AI 高精度"),
                                      QStringLiteral("手动编辑"), QStringLiteral("来自 Word"), QStringLiteral("早期本地识别")};
    QString label = engine;
    // The label is replaced only when the source text is one of the program's own; any other
    // engine name is kept as stored.
    if (const QString source = L10n::source(engine); known.contains(source))
        label = source;
    // These tests read the stored text, not the label found above, and map several stored names
    // onto one present label: "PP-FormulaNet" and "混排识别" both read as "混排识别".
    if (engine == QStringLiteral("Texo 本地") || engine == QStringLiteral("快速识别"))
        label = QStringLiteral("快速识别");
    else if (engine == QStringLiteral("PP-FormulaNet") || engine == QStringLiteral("混排识别"))
        label = QStringLiteral("混排识别");
    else if (engine == QStringLiteral("本地识别"))
        label = QStringLiteral("早期本地识别");
    return L(label);
}

QJsonObject HistoryItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), idText(id));
    o.insert(QStringLiteral("latex"), latex);
    o.insert(QStringLiteral("plainText"), plainText);
    o.insert(QStringLiteral("engine"), engine);
    // Milliseconds are dropped here, so an entry made at 12:00:00.250 reads back as 12:00:00 and
    // no longer compares equal to the one in memory.
    o.insert(QStringLiteral("createdAt"), createdAt.toUTC().toString(Qt::ISODate));
    // Without a picture the key is left out, not written as null; fromJson() accepts either.
    if (imageFile)
        o.insert(QStringLiteral("imageFile"), *imageFile);
    return o;
}

std::optional<HistoryItem> HistoryItem::fromJson(const QJsonObject& o)
{
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue latex = o.value(QStringLiteral("latex"));
    const QJsonValue plain = o.value(QStringLiteral("plainText"));
    const QJsonValue engine = o.value(QStringLiteral("engine"));
    const QJsonValue created = o.value(QStringLiteral("createdAt"));
    // The types are checked first because toString() would turn a missing or wrongly typed value
    // into an empty string, which could then pass for real content.
    if (!id.isString() || !latex.isString() || !plain.isString() || !engine.isString() || !created.isString())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    // Text that is not a UUID parses to the null one, so this refuses malformed ids along with the
    // all-zero id.
    if (uuid.isNull())
        return std::nullopt;
    // Whole seconds are written; fractional seconds are accepted on reading.
    QDateTime when = QDateTime::fromString(created.toString(), Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    HistoryItem item;
    item.id = uuid;
    item.latex = latex.toString();
    item.plainText = plain.toString();
    item.engine = engine.toString();
    item.createdAt = when.toUTC();
    const QJsonValue image = o.value(QStringLiteral("imageFile"));
    // A string is kept, and a missing or null value means no picture. Any other type, such as a
    // number, refuses the whole entry instead of quietly losing its picture.
    if (image.isString())
        item.imageFile = image.toString();
    else if (!image.isUndefined() && !image.isNull())
        return std::nullopt;
    return item;
}

bool HistoryItem::operator==(const HistoryItem& other) const
{
    return id == other.id && latex == other.latex && plainText == other.plainText && engine == other.engine
        && createdAt == other.createdAt && imageFile == other.imageFile;
}

size_t qHash(const HistoryItem& item, size_t seed) noexcept
{
    // The time is hashed as an instant because the comparison treats equal instants in different
    // time zones as equal, and equal entries must hash alike. The last value tells an entry
    // without a picture from one whose picture name is empty.
    return qHashMulti(seed, item.id, item.latex, item.plainText, item.engine, item.createdAt.toMSecsSinceEpoch(),
                      item.imageFile.value_or(QString()), item.imageFile.has_value());
}
