#pragma once

#include "ui/Style.h"

#include <QColor>
#include <QString>
#include <QWidget>

// A short text, optionally led by a symbol, on a filled capsule: counts, stage badges and
// chips. Font, colours and the insets around the content are the caller's.
class CapsuleBadge : public QWidget
{
    Q_OBJECT

public:
    explicit CapsuleBadge(QWidget* parent = nullptr);
    explicit CapsuleBadge(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    void setFill(const QColor& color);
    // Horizontal and vertical insets around the content (default 5 and 1).
    void setInsets(int horizontal, int vertical);
    // A leading symbol (empty: none), 3 px before the text.
    void setSymbol(const QString& name, qreal points, Style::Weight weight = Style::Weight::regular);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_textColor;
    QColor m_fill;
    int m_horizontal = 5;
    int m_vertical = 1;
    QString m_symbol;
    qreal m_symbolPoints = 0;
    Style::Weight m_symbolWeight = Style::Weight::regular;
};
