#include "l10n/L10nTables.h"

namespace L10nTables {

const QHash<QString, QString>& english()
{
    static const QHash<QString, QString> table;
    return table;
}

const QHash<QString, QString>& shortForms()
{
    static const QHash<QString, QString> table;
    return table;
}

std::optional<QString> applyTemplates(const QString&)
{
    return std::nullopt;
}

} // namespace L10nTables
