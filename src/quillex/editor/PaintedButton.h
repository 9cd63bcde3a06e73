#pragma once

#include "editor/EditorStyle.h"

#include <QAbstractButton>
#include <QMarginsF>

#include <optional>

// A flat button drawn by hand: an optional symbol and a text in a row, or a glyph over a
// small caption in a column, on an optional rounded or capsule background. The editor
// footer, the palette's chips and cells and the small close buttons are all of this kind.
class PaintedButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Shape { none, rounded, capsule };
    enum class Arrangement { row, column };

    explicit PaintedButton(QWidget* parent = nullptr);

    void setSymbol(std::optional<EditorStyle::Symbol> symbol, double size = 10);
    void setTextFont(const QFont& font);
    void setCaption(const QString& caption, const QFont& font);
    void setArrangement(Arrangement arrangement);
    void setForeground(const QColor& color);
    void setCaptionColor(const QColor& color);
    void setBackground(const QColor& fill, Shape shape, double radius = 5);
    void setInsets(const QMarginsF& insets);
    void setSpacing(double spacing);
    // A size the button keeps whatever its texts; an invalid size lets the texts decide.
    void setCellSize(const QSize& size);
    void setMinimumContentWidth(double width);
    // Texts too wide shrink down to this share of their size, then are cut with an ellipsis.
    void setMinimumScale(double scale);

    QString caption() const { return m_caption; }
    QColor foreground() const { return m_foreground; }
    QColor backgroundFill() const { return m_fill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF contentSize() const;
    void changed();

    std::optional<EditorStyle::Symbol> m_symbol;
    double m_symbolSize = 10;
    QFont m_textFont;
    QString m_caption;
    QFont m_captionFont;
    Arrangement m_arrangement = Arrangement::row;
    QColor m_foreground;
    QColor m_captionColor;
    QColor m_fill = Qt::transparent;
    Shape m_shape = Shape::none;
    double m_radius = 5;
    QMarginsF m_insets;
    double m_spacing = 3;
    QSize m_cellSize;
    double m_minimumContentWidth = 0;
    double m_minimumScale = 1;
};
