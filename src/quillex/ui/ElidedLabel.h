#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// One line of text that never widens its layout: when it does not fit, it first shrinks
// down to minimumScale() of its font size (1 by default: no shrinking), then cuts the text
// at the tail, in the middle or at the head with an ellipsis. Its size hint is the whole
// text; its minimum width is zero.
class ElidedLabel : public QWidget
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    Qt::TextElideMode elideMode() const { return m_mode; }
    void setElideMode(Qt::TextElideMode mode);
    qreal minimumScale() const { return m_minimumScale; }
    void setMinimumScale(qreal scale);
    void setTextColor(const QColor& color);
    QColor textColor() const { return m_color; }
    void setAlignment(Qt::Alignment alignment);
    // The control this label is the caption of: its accessible name follows the label's text
    // (a screen reader has nothing else to name a field, a list or a key recorder by).
    void setLabelFor(QWidget* control);

    // What is drawn at the current width: the text as cut, and the font scale used.
    QString shownText() const;
    qreal shownScale() const;

    // `font` made smaller, down to `minimumScale` of its size, until `text` fits `width`;
    // the font itself when the text fits or no shrinking is allowed.
    static QFont fittingFont(const QFont& font, const QString& text, qreal width, qreal minimumScale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QPointer<QWidget> m_control;
    Qt::TextElideMode m_mode = Qt::ElideRight;
    qreal m_minimumScale = 1;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
