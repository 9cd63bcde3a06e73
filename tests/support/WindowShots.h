#pragma once

#include "stores/L10nSettings.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <optional>

// Helpers of the screenshot programs (scripts/screenshots): they report what went wrong
// and carry on, so that one state that did not settle leaves the other pictures.
namespace WindowShots {

// Where the pictures go and in which language, from `<program> <out-folder> zh-Hans|en`.
struct Target
{
    QString folder;
    QString language;
};

// Reads the target from the application's arguments, makes the folder and switches the
// interface to the language; prints the usage and gives nothing when an argument is missing.
inline std::optional<Target> target(const char* program)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: %s <out-folder> zh-Hans|en\n", program);
        return std::nullopt;
    }
    const Target target{arguments[1], arguments[2]};
    QDir().mkpath(target.folder);
    L10nSettings::shared().setSelection(target.language == QLatin1String("en") ? AppLanguage::en : AppLanguage::zhHans);
    return target;
}

inline void waitFor(const std::function<bool()>& done, int ms)
{
    if (!QTest::qWaitFor(done, ms))
        std::fprintf(stderr, "shots: a state did not settle within %d ms\n", ms);
}

// The screen's own pixels at the window's frame: popups, menus and web content included.
inline void shoot(const QWidget* window, const QString& path)
{
    QApplication::processEvents();
    QTest::qWait(150);
    const QRect frame = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(path))
        std::fprintf(stderr, "shots: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

} // namespace WindowShots
