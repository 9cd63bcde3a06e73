/*
 * Draws text wrapped to the widget's width on a limited number of lines, with an ellipsis where
 * the rest does not fit. linesAt() does the breaking, and heightForWidth() counts its lines to
 * tell a layout how tall the label must be. A change of text, limit or font calls updateGeometry()
 * so that the layout asks again; a new colour only repaints.
 */
#include "settings/LineLimitedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// At least one line is required: linesAt() compares its count with the maximum minus one, and with
// 0 that would be -1, which no count equals, so nothing would be cut.
LineLimitedLabel::LineLimitedLabel(int maximumLines, QWidget* parent)
    : QWidget(parent)
    , m_maximumLines(std::max(1, maximumLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void LineLimitedLabel::setMaximumLines(int lines)
{
    lines = std::max(1, lines);
    if (lines == m_maximumLines)
        return;
    m_maximumLines = lines;
    updateGeometry();
    update();
}

void LineLimitedLabel::setTextColor(const QColor& color)
{
    m_color = color;
    update();
}

QStringList LineLimitedLabel::linesAt(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    // Line breaks inside the text (a server's message) flow like blanks.
    QString text = m_text;
    // Each character is replaced by exactly one blank, so positions in the layout match positions
    // in this string.
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is read, as it decides how much text the
        // line takes.
        line.setLineWidth(width);
        // With a maximum of 2, the first pass finds 0 lines and adds a wrapped one; the second
        // finds 1 and takes all the remaining text.
        if (lines.size() == m_maximumLines - 1) {
            // The last line takes the rest, cut to fit.
            const QString rest = text.mid(line.textStart()).trimmed();
            lines << QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    // Empty text or a width of 0 still counts as one line, so the label does not collapse.
    // Rounding comes after multiplying: two lines of 14.4 give 28.8, so 29.
    const int count = std::max<qsizetype>(1, linesAt(width).size());
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * count));
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The whole text on one line; narrower places wrap it.
    const int width = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    return QSize(width, int(std::ceil(metrics.lineSpacing())));
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the label as far as it needs.
    return QSize(0, int(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    // Kept fractional, so rounding errors do not add up from line to line.
    qreal y = 0;
    for (const QString& line : shownLines()) {
        painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        y += metrics.lineSpacing();
    }
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    // The font decides both the line height and where the text breaks, so the size has to be asked
    // for again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
