#include "render/PreviewBusyIndicator.h"

#include "l10n/L10n.h"
#include "render/PreviewController.h"
#include "ui/Spinner.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PreviewBusyIndicator::PreviewBusyIndicator(PreviewController& controller, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewBusy"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card = new QWidget(this);
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = new Spinner(Spinner::Size::small, m_card);
    m_label = Style::label(11, Style::textSecondary(), m_card);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(7);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    // At the top, clear of the formula, which the page centres: the last render stays in view.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(m_card, 0, Qt::AlignHCenter | Qt::AlignTop);

    retranslate();
    hide();
    follow(controller.isSlow());
    connect(&controller, &PreviewController::slowChanged, this, &PreviewBusyIndicator::follow);
}

void PreviewBusyIndicator::follow(bool slow)
{
    setVisible(slow);
    // Over the preview, which its pane may have raised since.
    if (slow)
        raise();
}

void PreviewBusyIndicator::retranslate()
{
    const QString text = L(QStringLiteral("正在排版公式…"));
    m_label->setText(text);
    setAccessibleName(text);
}

void PreviewBusyIndicator::paintEvent(QPaintEvent*)
{
    // A card of the page's own background, so that the words read over a formula beneath.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = card.height() / 2;
    painter.setPen(QPen(Style::primary(0.1), 1));
    painter.setBrush(Style::textBackground());
    painter.drawRoundedRect(card, radius, radius);
}
