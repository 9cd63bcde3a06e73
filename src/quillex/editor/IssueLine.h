#pragma once

#include <QAbstractButton>
#include <QColor>

// The editor footer's finding: a warning triangle and one line of text in the finding's
// colour, cut with an ellipsis where the footer is narrow. Clicking it, or Space or Enter
// while it has the keys (from Tab), jumps to the problem.
class IssueLine : public QAbstractButton
{
    Q_OBJECT

public:
    explicit IssueLine(QWidget* parent = nullptr);

    void setIssue(const QString& message, const QColor& color);
    QColor color() const { return m_color; }
    // The message as drawn: cut to the room beside the symbol.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF textBox() const;

    QColor m_color;
};
