#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress spinner: twelve spokes turning while it is shown. Small is
// 16 px across, mini 10 px. It costs nothing while hidden.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    enum class Size { small, mini };

    explicit Spinner(Size size = Size::small, QWidget* parent = nullptr);

    Size controlSize() const { return m_size; }
    bool isSpinning() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Size m_size;
    int m_step = 0;
    QTimer m_timer;
};
