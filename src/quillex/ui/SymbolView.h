#pragma once

#include "ui/Style.h"

#include <QColor>
#include <QString>
#include <QWidget>

// One symbol image, centred in a box the size of text of the given points. An unknown
// name draws nothing.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    explicit SymbolView(QWidget* parent = nullptr);
    SymbolView(const QString& name, qreal points, const QColor& color, QWidget* parent = nullptr);

    void setSymbol(const QString& name, qreal points, const QColor& color, Style::Weight weight = Style::Weight::regular);
    void setColor(const QColor& color);
    QString symbol() const { return m_name; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_points = 13;
    QColor m_color;
    Style::Weight m_weight = Style::Weight::regular;
};
