#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// Text that wraps over at most maximumLines() lines; what does not fit ends the last line
// with an ellipsis. Its height follows its width.
class LineLimitedLabel : public QWidget
{
    Q_OBJECT

public:
    explicit LineLimitedLabel(int maximumLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);
    void setTextColor(const QColor& color);
    QColor textColor() const { return m_color; }

    // The lines drawn at `width` (the last one cut when the text goes on).
    QStringList linesAt(int width) const;
    QStringList shownLines() const { return linesAt(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    int m_maximumLines;
    QColor m_color;
};
