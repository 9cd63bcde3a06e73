#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

Graphemes::Graphemes(const QString& text)
    : m_text(text)
{
    const qsizetype n = text.size();
    m_starts.reserve(n + 1);
    if (isSimple(text)) {
        // Below U+0300 only CR LF joins two units.
        for (qsizetype i = 0; i < n; ++i) {
            m_starts.append(i);
            if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
        }
        m_starts.append(n);
        return;
    }
    m_starts.append(0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next >= n)
            break;
        m_starts.append(next);
    }
    if (n > 0)
        m_starts.append(n);
}

bool Graphemes::isSimple(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

QString Graphemes::canonical(const QString& text)
{
    return isSimple(text) ? text : text.normalized(QString::NormalizationForm_C);
}
