/*
 * Wraps a frameless line edit with an icon and a clear button, and paints the rounded background
 * and focus ring around them itself. The line edit holds the text; its textChanged signal drives
 * the button's visibility, the placeholder's fit and the signal passed on to the owner, whether
 * the change was typed, set or cleared. An event filter on the line edit reports resizes and focus
 * changes, which affect the placeholder's font and the ring.
 */
#include "ui/SearchField.h"

#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

SearchField::SearchField(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_icon = new SymbolView(QStringLiteral("magnifyingglass"), m_metrics.iconPoints, Style::textTertiary(), this);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setClearButtonEnabled(false);
    // A transparent base lets the background painted by paintEvent() show through the line edit.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_clear = new ActionButton(ActionButton::Look::plain, this);
    m_clear->setSymbol(QStringLiteral("xmark.circle.fill"));
    m_clear->setContentColor(Style::textTertiary());
    m_clear->hide();

    auto* row = new QHBoxLayout(this);
    row->addWidget(m_icon);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear);
    // Comes after the children and the row exist, since setMetrics() uses them all without a
    // check.
    setMetrics(m_metrics);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        fitPlaceholder();
        emit textChanged(text);
    });
    m_edit->installEventFilter(this);
    // Clearing hides this button through textChanged; the focus then goes to the line edit, so
    // typing can go on.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_edit->clear();
        m_edit->setFocus(Qt::OtherFocusReason);
    });
}

void SearchField::setMetrics(const Metrics& metrics)
{
    m_metrics = metrics;
    m_icon->setSymbol(QStringLiteral("magnifyingglass"), metrics.iconPoints, Style::textTertiary());
    // The full-size font goes first because the height below is measured from it; fitPlaceholder()
    // may then shrink the font without changing that height.
    m_edit->setFont(Style::font(metrics.fontPoints));
    // As tall with a placeholder made smaller to fit as with the text typed.
    m_edit->setFixedHeight(m_edit->sizeHint().height());
    fitPlaceholder();
    m_clear->setFontPoints(metrics.clearPoints);
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(metrics.insets);
    row->setSpacing(metrics.spacing);
    update();
}

void SearchField::setPlaceholderText(const QString& text)
{
    m_edit->setPlaceholderText(text);
    // The field has no label: a screen reader names it by what it searches.
    m_edit->setAccessibleName(text);
    fitPlaceholder();
}

void SearchField::setClearText(const QString& text)
{
    m_clear->setToolTip(text);
}

void SearchField::fitPlaceholder()
{
    // Starts from the full size each time, so typed text is never shown in the reduced font and a
    // widened field gets its larger placeholder back. A field too narrow to have any text area
    // keeps the full size.
    QFont font = Style::font(m_metrics.fontPoints);
    // The field's text area: its width less the line edit's own margin on each side.
    if (m_edit->text().isEmpty() && m_edit->width() > 2 * placeholderMargin)
        font = ElidedLabel::fittingFont(font, m_edit->placeholderText(), m_edit->width() - 2 * placeholderMargin,
                                        smallestPlaceholderScale);
    // This runs at each text change and resize, so an unchanged font is not set again.
    if (m_edit->font() != font)
        m_edit->setFont(font);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    // The ring is drawn by this widget but depends on the line edit's focus, whose events would
    // not repaint the parent by themselves.
    if (watched == m_edit && event->type() == QEvent::Resize)
        fitPlaceholder();
    else if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update(); // the ring
    return QWidget::eventFilter(watched, event);
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString& text)
{
    // A text that differs from the current one emits textChanged, just as typing does.
    m_edit->setText(text);
}

void SearchField::clear()
{
    // Unlike the clear button, this leaves the focus where it is.
    m_edit->clear();
}

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_metrics.cornerRadius, m_metrics.cornerRadius);
    painter.fillPath(path, Style::primary(0.055));
    if (m_edit->hasFocus()) {
        painter.setPen(QPen(Style::accent(0.6), 2));
        // A pen 2 wide reaches 1 to each side of its path, so the inset of 1 keeps the ring within
        // the widget: in a field 200 wide the left stroke covers 0 to 2. The radius is 1 smaller
        // so that the ring's outer edge follows the background's corners.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_metrics.cornerRadius - 1,
                                m_metrics.cornerRadius - 1);
    }
}
