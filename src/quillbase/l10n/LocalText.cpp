/*
 * Each text() call runs the stored maker again; of() keeps its own copy of the source string.
 */
#include "l10n/LocalText.h"

#include "l10n/L10n.h"

LocalText::LocalText(std::function<QString()> make)
    : m_make(std::move(make))
{
}

LocalText LocalText::of(const QString& source)
{
    return LocalText([source] { return L(source); });
}

QString LocalText::text() const
{
    return m_make ? m_make() : QString();
}
