/*
 * Shows the source picture of the current formula: a thumbnail, a title, a line with quality, size
 * and progress, and buttons to recognise again or remove the picture. The strip keeps no copy of
 * this state. The model's change signals all lead to refresh, which reads everything anew, so the
 * order in which they arrive does not matter. The buttons just call the model, and the strip
 * changes when the model reports back. retranslate sets the fixed texts and ends in refresh.
 */
#include "views/SourceStrip.h"

#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/RecognitionRun.h"
#include "stores/AppSettings.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/ShortcutText.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The picture fitted into 56 × 40 inside a 2-pixel margin, on a rounded white card.
class Thumbnail : public QWidget
{
public:
    Thumbnail(AppModel& model, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
    {
        // The 56 × 40 room plus 2 pixels on each side: 56 + 4 = 60 wide, 40 + 4 = 44 high. Change
        // it together with the room in paintEvent.
        setFixedSize(60, 44);
        setObjectName(QStringLiteral("sourceThumbnail"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(card, Style::textBackground());
        const QImage& image = m_model.image();
        if (!image.isNull()) {
            const QRectF room(2, 2, 56, 40);
            // The smaller of the two scale factors wins. A 1120 × 400 picture gets min(0.05, 0.1)
            // = 0.05 and becomes 56 × 20; centred on (30, 22) it starts at (2, 12). Pictures
            // smaller than the room are scaled up the same way.
            QSizeF fitted = QSizeF(image.size()).scaled(room.size(), Qt::KeepAspectRatio);
            const QRectF target(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.drawImage(target, image);
        }
        QPainterPath edge;
        // A pen draws half its width to either side of the path. Inset by 0.25, the 0.5-wide line
        // stays inside the widget instead of being cut off at the border.
        edge.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
        painter.setPen(QPen(Style::primary(0.09), 0.5));
        painter.drawPath(edge);
    }

private:
    AppModel& m_model;
};

} // namespace

// A picture 640 wide and 480 high gives "640×480 px". A null image gives an empty string, which
// refresh takes as the sign to hide the label.
QString SourceStrip::imageSizeText(const QImage& image)
{
    if (image.isNull())
        return QString();
    return QString::number(image.width()) + QChar(0x00D7) + QString::number(image.height()) + QStringLiteral(" px");
}

SourceStrip::SourceStrip(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_thumbnail = new Thumbnail(model, this);

    m_title = new ElidedLabel(this);
    m_title->setFont(Style::font(11, Style::Weight::medium));

    // Symbol and badge share a parent, so refresh shows or hides them in one call; the dot sits
    // outside it and is switched separately.
    m_quality = new QWidget(this);
    m_verdict = new SymbolView(m_quality);
    m_badge = Style::label(9.5, Style::green(), m_quality, Style::Weight::medium);
    auto* qualityRow = new QHBoxLayout(m_quality);
    qualityRow->setContentsMargins(0, 0, 0, 0);
    qualityRow->setSpacing(3);
    qualityRow->addWidget(m_verdict);
    qualityRow->addWidget(m_badge);
    m_qualityDot = Style::label(9.5, Style::textTertiary(), this);
    m_qualityDot->setText(QStringLiteral("·"));
    m_size = Style::label(9.5, Style::textSecondary(), this);
    m_recognizing = Style::label(9.5, Style::orange(), this);

    // Made without a parent: addLayout below places it in the text column, which in turn goes into
    // the row.
    auto* detail = new QHBoxLayout;
    detail->setSpacing(5);
    detail->addWidget(m_quality);
    detail->addWidget(m_qualityDot);
    detail->addWidget(m_size);
    detail->addWidget(m_recognizing);
    // Takes up the spare width, so the visible labels stay together at the leading edge when
    // others are hidden.
    detail->addStretch(1);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(m_title);
    text->addLayout(detail);

    m_recognize = new ActionButton(ActionButton::Look::bordered, this);
    m_recognize->setObjectName(QStringLiteral("recognizeButton"));
    m_recognize->setControlSize(ActionButton::Size::small);
    m_recognize->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    m_recognize->setFontPoints(11);
    // The tooltip set in retranslate names this key too; change both together.
    m_recognize->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_remove = new ActionButton(ActionButton::Look::bordered, this);
    m_remove->setObjectName(QStringLiteral("removeImageButton"));
    m_remove->setControlSize(ActionButton::Size::small);
    m_remove->setSymbol(QStringLiteral("xmark"), 10, Style::Weight::semibold);
    m_remove->setFontPoints(10, Style::Weight::semibold);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(10);
    row->addWidget(m_thumbnail);
    row->addLayout(text, 1);
    row->addSpacing(6);
    row->addWidget(m_recognize);
    row->addWidget(m_remove);

    connect(m_recognize, &QAbstractButton::clicked, this, [this] { m_model.recognition().recognize(); });
    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_model.removeImage(); });
    connect(&model, &AppModel::imageChanged, this, &SourceStrip::refresh);
    connect(&model, &AppModel::imageSourceChanged, this, &SourceStrip::refresh);
    connect(&model, &AppModel::imageQualityChanged, this, &SourceStrip::refresh);
    connect(&model, &AppModel::isRecognizingChanged, this, &SourceStrip::refresh);
    // The badge follows the enhancement setting at once, without measuring again.
    connect(&model.settings(), &AppSettings::autoEnhanceChanged, this, &SourceStrip::refresh);
    // Ends in refresh, so the strip also gets its first state here, without waiting for a signal.
    retranslate();
}

void SourceStrip::refresh()
{
    const QString source = m_model.imageSource();
    // The source is shown as it stands; the localised fallback fills in when there is none.
    m_title->setText(source.isEmpty() ? L(QStringLiteral("原图")) : source);

    const auto quality = m_model.imageQuality();
    m_quality->setVisible(quality.has_value());
    m_qualityDot->setVisible(quality.has_value());
    if (quality) {
        // Any verdict other than good gets the orange triangle; symbol and badge text share the
        // tint.
        const bool good = quality->verdict == ImageQuality::Verdict::good;
        const QColor tint = good ? Style::green() : Style::orange();
        m_verdict->setSymbol(good ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), 8.5, tint);
        m_badge->setText(quality->badge(m_model.settings().autoEnhance()));
        Style::setTextColor(m_badge, tint);
    }
    const QString size = imageSizeText(m_model.image());
    m_size->setText(size);
    m_size->setVisible(!size.isEmpty());
    m_recognizing->setVisible(m_model.isRecognizing());
    // While a recognition runs the button is disabled, so a click cannot ask for a second one.
    m_recognize->setEnabled(!m_model.isRecognizing());
    // The thumbnail paints straight from the model and has no signal connection of its own, so a
    // new picture appears because of this repaint.
    m_thumbnail->update();
}

void SourceStrip::retranslate()
{
    m_recognizing->setText(L(QStringLiteral("· 识别中…")));
    m_recognize->setText(L(QStringLiteral("重新识别")));
    m_recognize->setToolTip(ShortcutText::native(L(QStringLiteral("换引擎后再识一次（⌘R）"))));
    m_remove->setToolTip(L(QStringLiteral("清除这张图片和它识别出的公式（这条记录一并作废）")));
    // The fallback title is looked up in refresh, so it needs this call to follow the language.
    refresh();
}

void SourceStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Style::primary(0.022));
}
