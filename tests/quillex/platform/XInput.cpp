#include "XInput.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace XInput {

bool available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
           && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

} // namespace XInput
