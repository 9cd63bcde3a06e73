#pragma once

#include <QString>

// Search-field matching shared by the formula library and the history column.
namespace TextMatch {

// The text without tabs and Unicode space separators (Zs) at either end. Line breaks stay,
// unlike QString::trimmed(): a query ending in one is meant to match nothing.
QString trimmedBlanks(const QString& text);

// A search text prepared once for many tests: case is ignored and canonically equivalent
// sequences match (both sides in NFC, then case-folded containment).
class Query
{
public:
    explicit Query(const QString& text);

    bool isEmpty() const { return m_text.isEmpty(); }
    bool foundIn(const QString& text) const;

private:
    QString m_text;
};

} // namespace TextMatch
