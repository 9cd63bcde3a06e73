#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The English tables behind L(): built once, read-only afterwards.
namespace L10nTables {

// Interface, data and older texts merged (Chinese source -> English).
const QHash<QString, QString>& english();

// Short forms of a few labels (the school stages of the formula library).
const QHash<QString, QString>& shortForms();

// The first sentence template that matches `text`, filled; nothing when none matches.
std::optional<QString> applyTemplates(const QString& text);

} // namespace L10nTables
