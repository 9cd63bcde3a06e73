/*
 * Builds status lines, a menu listing and a sample picture as plain return values; printing is
 * left to the caller. The status functions put the installation checks of other modules into one
 * line each, while the menu listing walks a built menu tree and cleans each title before it joins
 * a path. The picture uses fonts and so needs a QGuiApplication; the menu and window lines need
 * widgets and so a QApplication.
 */
#include "shell/LaunchSelfTests.h"

#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "word/WordRibbonInstaller.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>


namespace LaunchSelfTests {

QImage demoPicture()
{
    const int width = 520;
    const int height = 130;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(34);
    // QFontInfo tells which font was really matched, not the one asked for. The fallback replaces
    // the whole font, so the pixel size has to be set again.
    if (QFontInfo(font).family() != QLatin1String("Times New Roman")) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(34);
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    // At (22, 48) measured from the bottom: the bottom of the line sits 48 above the edge.
    const QFontMetricsF metrics(font);
    // drawText wants the baseline, counted from the top: with a descent of 8 it lands at 130 - 48
    // - 8 = 74, and the line's bottom at 82.
    const double baseline = height - 48 - metrics.descent();
    painter.drawText(QPointF(22, baseline), QStringLiteral("f(x) = ∫₀^∞ e^{-x²} dx = √π / 2"));
    return image;
}

QString withoutMnemonic(const QString& title)
{
    // "(&F)" after a title goes whole; a lone "&" marks the next letter; "&&" is one "&".
    QString text = title;
    if (text.size() >= 4 && text.endsWith(u')') && text.at(text.size() - 4) == u'(' && text.at(text.size() - 3) == u'&'
        && text.at(text.size() - 2) != u'&')
        text.chop(4);
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skipping the mark and taking the next character as it is covers both cases: "E&xit"
        // gives "Exit", "&&" gives "&". A "&" at the very end marks nothing and stays.
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        shown += text.at(i);
    }
    return shown;
}

namespace {

QString shownTitle(const QAction* action)
{
    const QString title = withoutMnemonic(action->text());
    return title.isEmpty() ? L(QStringLiteral("(空)")) : title;
}

void walk(const QList<QAction*>& actions, const QString& prefix, QStringList& lines)
{
    for (const QAction* action : actions) {
        if (action->isSeparator())
            continue;
        // The top level comes with an empty prefix, so "File" becomes "/File" and its item "Open"
        // becomes "/File/Open".
        const QString path = prefix + QLatin1Char('/') + shownTitle(action);
        lines << QStringLiteral("menu: ") + path;
        if (const QMenu* submenu = action->menu())
            walk(submenu->actions(), path, lines);
    }
}

} // namespace

QStringList menuLines(const QMenuBar* menuBar)
{
    QStringList lines;
    if (menuBar)
        walk(menuBar->actions(), QString(), lines);
    return lines;
}

QString texoStatusLine()
{
    const QString folder = TexoModelLocation::defaultDirectory();
    QString line = QStringLiteral("texo: installed=")
        + (TexoModelLocation::isInstalled(folder) ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(" dir=") + folder;
    // A file that is there but is not the model is named, with why.
    if (const auto bad = TexoModelLocation::firstPresentUnusable(folder))
        line += QStringLiteral(" problem=") + TexoModelLocation::whyNotTheModel(bad->name, bad->verdict, QString());
    return line;
}

QString wordRibbonStatusLine()
{
    const auto bundled = WordRibbonInstaller::bundledDotmURL();
    return QStringLiteral("word-ribbon: installed=")
        + (WordRibbonInstaller::isInstalled() ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(" bundled=") + (bundled ? bundled->toLocalFile() : QStringLiteral("nil"));
}

QString windowLine(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    QString className = QString::fromLatin1(window->metaObject()->className());
    // Cuts a qualified name after its last colon, "Ui::Panel" to "Panel"; without a colon
    // lastIndexOf gives -1, and mid(0) keeps the whole name.
    className = className.mid(className.lastIndexOf(QLatin1Char(':')) + 1);
    // winId() makes Qt create the native window if the widget has none yet, so building this line
    // can have that effect.
    return QStringLiteral("[windows] %1 title=%2 x=%3 y=%4 w=%5 h=%6 id=%7")
        .arg(className, window->windowTitle())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(window->winId());
}

} // namespace LaunchSelfTests
