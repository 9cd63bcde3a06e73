#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// The user's text style for rendered formulas: size, colour, italic or bold letters and
// digits. The preview page applies size, colour and slanted digits itself (jsOptions);
// the rest is applied to the LaTeX before typesetting (styled).
struct PreviewStyle
{
    double fontSize = 22.0;            // points on screen, CSS pixels in the page; not clamped here
    std::optional<QString> colorHex;   // "#RRGGBB"; nothing: the page's own colour
    bool lettersItalic = true;
    bool lettersBold = false;
    bool digitsItalic = false;
    bool digitsBold = false;

    static PreviewStyle standard() { return {}; }
    // Bounds of the style panel's size controls.
    static constexpr double minimumFontSize = 12.0;
    static constexpr double maximumFontSize = 48.0;

    // Commands whose first brace group is copied unchanged, and environments whose
    // \begin is followed by its column layout. Built once.
    static const QSet<QString>& verbatimArgumentCommands();
    static const QSet<QString>& environmentsWithColumnSpec();

    // False for the look the typesetter gives by itself: styled() then changes nothing.
    bool needsRestyling() const;
    // The options object of the page's setStyle(): {"size":22.0[,"color":"…"][,"digitItalic":true]}.
    QString jsOptions() const;
    // The LaTeX with runs of letters and digits wrapped in font commands.
    QString styled(const QString& latex) const;

    // JSON: fontSize, colorHex (only when present), lettersItalic, lettersBold, digitsItalic,
    // digitsBold. Decoding fails on a missing required key or a value of the wrong type.
    QByteArray toJson() const;
    static std::optional<PreviewStyle> fromJson(const QByteArray& json);

    // The brace group starting at `start` of `chars` (one entry per user-perceived character):
    // its whole text, its body (for the environment-name test) and the position after it.
    struct Group
    {
        QString text;
        QString body;
        qsizetype next = 0;
    };
    static std::optional<Group> readGroup(const QList<QStringView>& chars, qsizetype start);

    bool operator==(const PreviewStyle&) const = default;
};
