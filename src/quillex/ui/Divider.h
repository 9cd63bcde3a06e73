#pragma once

#include <QWidget>

// A one-pixel separator line, horizontal or vertical. It draws the separator colour (black
// at 10 %) with the primary colour laid over it at `overlay` opacity, the whole at
// `opacity`; setLineColor() draws one flat colour instead (a hairline).
class Divider : public QWidget
{
    Q_OBJECT

public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setOverlay(qreal opacity);
    void setOpacity(qreal opacity);
    void setLineColor(const QColor& color);
    // The opaque colour beneath the line, where its owner knows it: the line is then drawn
    // as the one opaque colour it shows as. Qt's raster engine splits a tall translucent
    // fill across its worker threads, which costs a one-pixel line more than it draws, and
    // on the first paint starts those threads.
    void setBackdrop(const QColor& color);
    // The colour drawn, everything composed.
    QColor shownColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    qreal m_overlay = 0;
    qreal m_opacity = 1;
    QColor m_flat;
    QColor m_backdrop;
};
