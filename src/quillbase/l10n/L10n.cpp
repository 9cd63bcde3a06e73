/*
 * Turns Chinese source text into the language in force and fills in values. L() and LShort() go to
 * the one shared store, which looks in its cache, then in the tables, and keeps the answer.
 * format() translates the pattern first and fills it afterwards, so the tables are searched for
 * the pattern and not for each filled sentence. One mutex guards both the language and the cache.
 */
#include "l10n/L10n.h"

#include "l10n/L10nTables.h"

#include <QMutexLocker>

L10nStore& L10nStore::shared()
{
    static L10nStore store;
    return store;
}

ResolvedLanguage L10nStore::current() const
{
    QMutexLocker lock(&m_lock);
    return m_language;
}

void L10nStore::set(ResolvedLanguage language)
{
    QMutexLocker lock(&m_lock);
    // Cached answers belong to one language, so language and cache change under the same lock.
    // Setting the language already in force keeps the cache.
    if (language == m_language)
        return;
    m_language = language;
    m_cache.clear();
}

qsizetype L10nStore::cachedCount() const
{
    QMutexLocker lock(&m_lock);
    return m_cache.size();
}

QString L10nStore::translate(const QString& text)
{
    QMutexLocker lock(&m_lock);
    // Chinese is the source language, so nothing is looked up or cached here.
    if (m_language == ResolvedLanguage::zhHans)
        return text;
    if (const auto it = m_cache.constFind(text); it != m_cache.constEnd())
        return *it;
    QString result;
    const QHash<QString, QString>& table = L10nTables::en();
    if (const auto hit = table.constFind(text); hit != table.constEnd())
        result = *hit;
    else if (auto filled = L10nTables::matchEnglishPattern(text))
        result = std::move(*filled);
    else
        result = text;
    // A text without a translation is cached as itself, which spares the template search next
    // time.
    m_cache.insert(text, result);
    return result;
}

QString L10nStore::translateShort(const QString& text)
{
    QMutexLocker lock(&m_lock);
    if (m_language == ResolvedLanguage::zhHans)
        return text;
    // The U+0001 prefix keeps short answers apart from full ones in the shared cache, as one text
    // can have both.
    const QString key = QChar(0x0001) + text;
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return *it;
    QString result = text;
    if (const auto hit = L10nTables::enShort().constFind(text); hit != L10nTables::enShort().constEnd())
        result = *hit;
    else if (const auto full = L10nTables::en().constFind(text); full != L10nTables::en().constEnd())
        result = *full;
    m_cache.insert(key, result);
    return result;
}

QString L(const QString& text)
{
    return L10nStore::shared().translate(text);
}

QString LShort(const QString& text)
{
    return L10nStore::shared().translateShort(text);
}

namespace L10n {

QString Arg::toText() const
{
    if (const auto* s = std::get_if<QString>(&m_value))
        return *s;
    if (const auto* i = std::get_if<qint64>(&m_value))
        return QString::number(*i);
    // QString::number never uses the C locale's decimal comma.
    return QString::number(std::get<double>(m_value));
}

QString fill(const QString& format, std::initializer_list<Arg> args)
{
    QString out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const QChar d = format.at(i + 1);
        if (d == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        // %@, %d, %ld, %lld, %i, %li, %u, %lu
        qsizetype j = i + 1;
        if (format.at(j) == QLatin1Char('@')) {
            ++j;
        } else {
            // For %lld at i, the two l and the d bring j to i + 4, where the loop resumes. A third
            // l makes the conversion unknown.
            while (j < n && format.at(j) == QLatin1Char('l') && j - i <= 2)
                ++j;
            if (j < n && (format.at(j) == QLatin1Char('d') || format.at(j) == QLatin1Char('i')
                          || format.at(j) == QLatin1Char('u')))
                ++j;
            else
                j = -1;
        }
        if (j < 0 || next == args.end()) {
            out.append(c); // unknown conversion or no value left: keep it literal
            continue;
        }
        // The argument's own type decides its text, not the conversion letter. It goes straight to
        // the output, so a % inside a value is not read as a conversion.
        out.append(next->toText());
        ++next;
        i = j - 1;
    }
    return out;
}

QString source(const QString& text)
{
    return L10nTables::chineseFor(text).value_or(text);
}

QString format(const QString& fmt, std::initializer_list<Arg> args)
{
    const QString translated = L(fmt);
    if (!translated.contains(QLatin1Char('%')))
        return translated;
    return fill(translated, args);
}

} // namespace L10n
