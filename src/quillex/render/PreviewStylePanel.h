#pragma once

#include "core/PreviewStyle.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QColorDialog;
class QHBoxLayout;
class QLabel;
class QSlider;

// The small panel in which the user sets the style of rendered formulas: font size,
// colour, italic or bold letters and digits. Every control writes straight into the
// style and announces it (styleChanged); setStyle() shows a style set elsewhere.
class PreviewStylePanel : public QWidget
{
    Q_OBJECT

public:
    struct Swatch
    {
        QString name;                // translated when the panel is made
        std::optional<QString> hex;  // nothing: automatic, follows light and dark
    };

    static constexpr int panelWidth = 300;

    explicit PreviewStylePanel(const PreviewStyle& style, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    PreviewStyle style() const { return style_; }
    void setStyle(const PreviewStyle& style);
    const QList<Swatch>& swatches() const { return swatches_; }

    // "#RRGGBB" (white space around, one "#" optional, either case) to a colour.
    static std::optional<QColor> colorFromHex(const QString& text);
    // "#RRGGBB" in upper case; opacity is dropped; nothing for an invalid colour.
    static std::optional<QString> hexString(const QColor& color);

    // What the colour picker shows, and what picking a colour stores.
    QColor customColor() const;
    void setCustomColor(const QColor& color);

signals:
    void styleChanged(const PreviewStyle& style);

private:
    static constexpr double labelPixels = 11.5;

    void build();
    // Makes the rows anew in the language now in force.
    void rebuild();
    QWidget* fontSizeRow();
    QWidget* colorRow();
    QWidget* glyphRow(const QString& title, bool PreviewStyle::*italic, bool PreviewStyle::*bold,
                      const QString& namePrefix);
    QWidget* footer();
    // A horizontal row starting with its label (none for an empty title).
    std::pair<QWidget*, QHBoxLayout*> row(int spacing, const QString& title);
    QLabel* label(const QString& text);
    QWidget* divider();

    void write(const PreviewStyle& style);
    void refresh();
    void stepFontSize(double delta);
    void openColorPicker();

    PreviewStyle style_;
    QList<Swatch> swatches_;
    QSlider* slider_ = nullptr;
    QLabel* sizeValue_ = nullptr;
    QList<QAbstractButton*> swatchButtons_;
    QAbstractButton* pickerButton_ = nullptr;
    QList<std::pair<QAbstractButton*, bool PreviewStyle::*>> toggles_;
    QPointer<QColorDialog> picker_;
    bool refreshing_ = false;
    int labelWidth_ = 30;
};
