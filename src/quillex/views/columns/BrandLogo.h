#pragma once

#include <QWidget>

// The program's mark: a 28-point rounded square with a blue-to-violet gradient from the
// top-left to the bottom-right corner and the white "function" symbol.
class BrandLogo : public QWidget
{
    Q_OBJECT

public:
    explicit BrandLogo(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
