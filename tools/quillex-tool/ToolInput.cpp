#include "ToolInput.h"

#include <QFile>

#include <cstdio>

std::optional<QString> toolTextArgument(const QStringList& args)
{
    if (args.size() > 1)
        return std::nullopt;
    if (!args.isEmpty() && args.first() != QLatin1String("-"))
        return args.first();
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(in.readAll());
    // The line break that ends the input is no part of the text.
    if (text.endsWith(u'\n'))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    return text;
}

