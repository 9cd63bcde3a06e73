#pragma once

#include "l10n/L10n.h"
#include "render/PreviewController.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>

#include <algorithm>

// The scripts PreviewController sends its page, as the tests of the controller (on a page
// they drive) and of the live preview (on the web view) read them.

inline const QString kPushDefault = QStringLiteral("window.setStyle({\"size\":22.0});");

// The page's own words in the interface language, sent once it has loaded.
inline QString pushTexts()
{
    return QStringLiteral("window.setTexts(") + PreviewController::jsLiteral(L(QStringLiteral("在左侧输入 LaTeX，这里实时预览")))
        + QStringLiteral(", ") + PreviewController::jsLiteral(L(QStringLiteral("渲染失败："))) + QStringLiteral(", ")
        + PreviewController::jsLiteral(L(QStringLiteral("公式太长，无法预览"))) + QStringLiteral(");");
}

// A render as sent, without the serial the page reports its typeset under.
inline QString applyScript(const PreviewStyle& style, const QString& tex)
{
    return QStringLiteral("window.setStyle(") + style.jsOptions() + QStringLiteral("); window.renderTeX(")
        + PreviewController::jsLiteral(tex) + QStringLiteral(", ") + PreviewController::jsLiteral(style.styled(tex))
        + QStringLiteral(");");
}

inline const QString kShowTooLong = QStringLiteral("window.showTooLong();");

// A render or the words for a formula too long, as sent, without its serial.
inline QString withoutSerial(QString script)
{
    static const QRegularExpression serial(QStringLiteral("(?:, |(?<=showTooLong\\())\\d+\\);$"));
    return script.replace(serial, QStringLiteral(");"));
}

// The serial a render or the words for a formula too long were sent with, which the page
// reports them under; 0 for any other script.
inline quint64 serialOf(const QString& script)
{
    static const QRegularExpression serial(QStringLiteral("window\\.(?:renderTeX\\(.*, |showTooLong\\()(\\d+)\\);$"));
    return serial.match(script).captured(1).toULongLong();
}

inline QStringList sent(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << withoutSerial(args.at(0).toString());
    return out;
}

inline int rendersOf(const QStringList& scripts, const QString& tex)
{
    const QString call = QStringLiteral("window.renderTeX(") + PreviewController::jsLiteral(tex) + QLatin1Char(',');
    return int(std::count_if(scripts.begin(), scripts.end(), [&](const QString& s) { return s.contains(call); }));
}
