#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <span>

// One row of an English table: the Chinese source text and its English, both UTF-8.
struct L10nPair
{
    const char* zh;
    const char* en;
};

// The interface texts (331 rows), in program order.
namespace EnglishUIStrings {
std::span<const L10nPair> pairs();
const QHash<QString, QString>& values();
} // namespace EnglishUIStrings

// The formula library, school stages and symbol names (292 rows), in program order.
namespace EnglishDataStrings {
std::span<const L10nPair> pairs();
const QHash<QString, QString>& values();
} // namespace EnglishDataStrings

// Texts this program adds beyond the interface and data tables (platform layers, safe forms of
// operations); disjoint from both. Add a row here for every such text passed to L().
namespace EnglishAddedStrings {
std::span<const L10nPair> pairs();
// Its sentences with variable parts, matched after the interface templates.
std::span<const L10nPair> templatePairs();
} // namespace EnglishAddedStrings

// A sentence with variable parts: the Chinese pattern and the English one, both split at
// every variable marker. A text fits when the fixed parts occur in order with the first
// one at the start and the last one at the end.
struct EnglishTemplate
{
    QStringList sourceParts;
    QStringList targetParts;

    // Kept only when the source has a marker and both sides have as many parts.
    static std::optional<EnglishTemplate> make(const QString& source, const QString& target);

    // The English text, the captured parts inserted unchanged; nothing when `text` does not fit.
    std::optional<QString> match(QStringView text) const;
};

// The tables behind L(): built once on first use (thread-safe), read-only afterwards.
namespace L10nTables {

// Marks one variable part of a template, on both sides: "⟦V⟧".
QStringView variableMarker();

// Interface pairs, then the added pairs, then data pairs inserted over them (a data pair
// wins on the same key).
const QHash<QString, QString>& en();
// Short forms of the four school-stage names.
const QHash<QString, QString>& enShort();
// The sentence templates, in table order (47).
std::span<const L10nPair> templatePairs();
const QList<EnglishTemplate>& enTemplates();
// The result of the first template that fits `text`, in table order.
std::optional<QString> matchEnglishPattern(QStringView text);
// The other way: the Chinese source of an English text the tables make (a row; a template,
// or a row with %@ values, filled with the captured parts unchanged). Nothing for a text the
// tables do not make.
std::optional<QString> chineseFor(QStringView english);

// Older names of the same tables.
inline const QHash<QString, QString>& english() { return en(); }
inline const QHash<QString, QString>& shortForms() { return enShort(); }
inline std::optional<QString> applyTemplates(const QString& text) { return matchEnglishPattern(text); }

} // namespace L10nTables
