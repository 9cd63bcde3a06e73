/*
 * Narrows the history records to those matching a search, and prepares their texts and ages for a
 * row. relative() words an age and msecsUntilChange() tells how long that wording holds, so the
 * limits of 45 seconds, an hour and a day must stay the same in both. Neither reads the clock: the
 * caller passes the present time.
 */
#include "core/HistoryListing.h"

#include "core/TextMatch.h"
#include "l10n/L10n.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace HistoryListing {

QList<HistoryItem> filteredItems(const QList<HistoryItem>& items, const QString& searchText)
{
    if (searchText.isEmpty())
        return items;
    const TextMatch::Query query(searchText);
    QList<HistoryItem> kept;
    for (const HistoryItem& item : items)
        if (query.foundIn(item.latex) || query.foundIn(item.plainText))
            kept.append(item);
    return kept;
}

QString rowText(const QString& text)
{
    const auto isControl = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
    };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out = text;
    out.removeIf(isControl);
    return out;
}

QString relative(const QDateTime& date, const QDateTime& now)
{
    // An invalid date has no age: it falls through to the date line, as a day-old one does.
    const double s = date.isValid() && now.isValid() ? double(date.msecsTo(now)) / 1000.0 : std::nan("");
    if (s < 45)
        return L(QStringLiteral("刚刚"));
    if (s < 3600)
        return L(QString::number(qint64(s / 60)) + QStringLiteral(" 分钟前"));
    // The cast drops the fraction, so 7,199 seconds still read as 1 hour.
    if (s < 86400)
        return L(QString::number(qint64(s / 3600)) + QStringLiteral(" 小时前"));
    const QLocale locale(L10nStore::shared().current() == ResolvedLanguage::en ? QStringLiteral("en_US")
                                                                              : QStringLiteral("zh_CN"));
    return locale.toString(date.toLocalTime().date(), L(QStringLiteral("M月d日")));
}

std::optional<qint64> msecsUntilChange(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return std::nullopt;
    constexpr qint64 justNow = 45'000, minute = 60'000, hour = 3'600'000, day = 86'400'000;
    const qint64 age = date.msecsTo(now);
    // A date in the future has a negative age, which lengthens the wait: 5,000 ms ahead gives
    // 50,000.
    if (age < justNow)
        return justNow - age;
    // The remainder is the time since the last whole minute: an age of 90,000 ms leaves 30,000
    // until the next one.
    if (age < hour)
        return minute - age % minute;
    if (age < day)
        return hour - age % hour;
    return std::nullopt;
}

} // namespace HistoryListing
