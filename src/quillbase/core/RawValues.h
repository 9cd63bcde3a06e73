#pragma once

#include <QList>
#include <QString>

#include <optional>

// The case of an enumeration whose raw value is exactly `raw`, over its list of cases.
template <typename E, typename RawOf>
std::optional<E> caseWithRawValue(const QList<E>& cases, RawOf rawOf, const QString& raw)
{
    for (E c : cases)
        if (rawOf(c) == raw)
            return c;
    return std::nullopt;
}
