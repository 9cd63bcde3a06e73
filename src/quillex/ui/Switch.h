#pragma once

#include <QAbstractButton>

// An on/off switch: a capsule track, accent-filled while on, with a white knob. It is a
// checkable button: toggled(bool) reports every change, clicked(bool) the user's.
class Switch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
