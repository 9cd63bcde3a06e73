#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <initializer_list>
#include <variant>

// The language actually in force.
enum class ResolvedLanguage { zhHans, en };

// Thread-safe translation store: Chinese source text in, Chinese or English out.
// Every lookup is cached until the language changes.
class L10nStore
{
public:
    static L10nStore& shared();

    ResolvedLanguage current() const;
    void set(ResolvedLanguage language);

    QString translate(const QString& text);
    QString translateShort(const QString& text);

    // How many answers are cached (for tests and benchmarks).
    qsizetype cachedCount() const;

private:
    L10nStore() = default;

    mutable QMutex m_lock;
    ResolvedLanguage m_language = ResolvedLanguage::zhHans;
    QHash<QString, QString> m_cache;
};

// The lookup every interface text passes through.
QString L(const QString& text);
QString LShort(const QString& text);

namespace L10n {

// One value for format(): text or number.
class Arg
{
public:
    Arg(const QString& s) : m_value(s) {}
    Arg(const char* s) : m_value(QString::fromUtf8(s)) {}
    Arg(int v) : m_value(qint64(v)) {}
    Arg(long v) : m_value(qint64(v)) {}
    Arg(long long v) : m_value(qint64(v)) {}
    Arg(unsigned v) : m_value(qint64(v)) {}
    Arg(unsigned long v) : m_value(qint64(v)) {}
    Arg(unsigned long long v) : m_value(qint64(v)) {}
    Arg(double v) : m_value(v) {}

    QString toText() const;
    bool isNumber() const { return !std::holds_alternative<QString>(m_value); }

private:
    std::variant<QString, qint64, double> m_value;
};

// Translates `format`, then fills %@, %d, %ld, %lld (and %%) from `args` in order.
// Anything else stays literal: a translated format can never crash the program.
QString format(const QString& format, std::initializer_list<Arg> args);

template <typename... Args>
QString format(const QString& fmt, const Args&... args)
{
    return format(fmt, std::initializer_list<Arg>{Arg(args)...});
}

// The Chinese source of `text`, a text L() gave in either language (a status kept, a label
// stored): L() of it gives the text in the language now in force. A text the tables do not
// make comes back as it is.
QString source(const QString& text);

// Fills without translating (the formatting half of format()).
QString fill(const QString& format, std::initializer_list<Arg> args);

inline QString string(const QString& text) { return L(text); }

} // namespace L10n
