#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

// A floating panel attached to a control, with a small arrow pointing at it, closed by a
// click outside or Escape (a Qt::Popup window). It shows one content widget, which it
// takes over. The window is cut to its rounded shape, so it needs no compositor. A click
// on the anchor that closes the panel goes no further, so a toggling anchor closes it.
class Popover : public QWidget
{
    Q_OBJECT

public:
    explicit Popover(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Shows the panel under `anchor`, its arrow on the top edge pointing at the anchor's
    // centre, moved sideways and flipped above the anchor as the screen requires.
    void showFor(QWidget* anchor);
    // Which edge the arrow was drawn on at the last showing.
    Qt::Edge arrowEdge() const { return m_arrowEdge; }

    static constexpr int arrowHeight = 8;
    static constexpr int arrowWidth = 18;
    static constexpr int cornerRadius = 10;

signals:
    // Hidden by any route.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPainterPath shape() const;
    void layoutContent();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchor;
    Qt::Edge m_arrowEdge = Qt::TopEdge;
    int m_arrowX = 0;
};
