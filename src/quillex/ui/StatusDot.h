#pragma once

#include <QColor>
#include <QWidget>

// A small filled circle that shows a state by its colour.
class StatusDot : public QWidget
{
    Q_OBJECT

public:
    explicit StatusDot(qreal diameter = 5, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_diameter;
    QColor m_color;
};
