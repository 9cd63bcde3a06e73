#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A place in a column for a strip at its ideal height that can come and go with motion:
// shown, the strip slides in from the slot's bottom edge while it fades in; hidden, it
// slides back down and fades out, the column's other rows taking or giving the room step
// by step. Without motion the slot simply shows or hides.
class RevealSlot : public QWidget
{
    Q_OBJECT

public:
    static constexpr int motionMs = 160;

    explicit RevealSlot(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    void setShown(bool shown, bool withMotion);
    bool isShown() const { return m_shown; }
    bool isMoving() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int contentHeight() const;
    void placeContent();
    void step(qreal shownPart);
    void settle();

    QPointer<QWidget> m_content;
    QVariantAnimation* m_motion = nullptr;
    // The strip as it looked when it went, drawn while it slides out (it may hide itself).
    QPixmap m_leaving;
    qreal m_shownPart = 1; // 0 hidden … 1 fully shown
    bool m_shown = true;
};
