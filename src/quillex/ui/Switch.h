#pragma once

#include <QAbstractButton>

// An on/off switch: a capsule track, accent-filled while on, with a white knob. It is a
// checkable button: toggled(bool) reports every change, clicked(bool) the user's; Space
// turns it from the keyboard. Around the 32 x 18 track is room for the focus ring, which
// drawn on an accent track would not show.
class Switch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Switch(QWidget* parent = nullptr);

    // Room on each side of the track for the focus ring.
    static constexpr int ringRoom = 3;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
