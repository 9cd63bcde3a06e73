#pragma once

#include <QColor>
#include <QWidget>

// A clickable row for lists: its children are laid out by the caller (give it a layout);
// it tints its rounded background with the selection fill while selected, else with the
// hover fill while the pointer is over it. The whole rectangle takes the click; labels
// inside should not take mouse events.
//
// The rows of one parent are a list to the keyboard: one tab stop, the selected row (the
// others take the focus only from a click); Up and Down (Home and End) move to the row
// above or below (first, last) and click it, so that the selection follows; Space clicks
// the focused row. Return is left to the window's default button, as Qt's lists leave it.
// To a screen reader each row is a list item: give it an accessible name (its title).
class HoverRow : public QWidget
{
    Q_OBJECT

public:
    explicit HoverRow(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    // Defaults: the primary colour at 5.5 % for hover, the accent at 16 % for selection,
    // corner radius 6.
    void setHoverFill(const QColor& color);
    void setSelectedFill(const QColor& color);
    void setCornerRadius(qreal radius);

signals:
    void clicked();
    // The pointer entered (true) or left (false) the row.
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The visible, enabled rows of this row's list (itself included), top to bottom.
    QList<HoverRow*> listRows() const;
    void moveTo(HoverRow* row);

    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
    QColor m_hoverFill;
    QColor m_selectedFill;
    qreal m_radius = 6;
};
