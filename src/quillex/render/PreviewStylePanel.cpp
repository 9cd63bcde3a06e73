/*
 * Shows a preview style as a column of controls and turns what the user does with them into a
 * changed style. The control handlers copy style_, alter the copy and pass it to write(), which
 * stores it, brings the controls in line through refresh() and emits styleChanged. A style from
 * outside enters through setStyle(), which refreshes without emitting. Since refresh() moves the
 * slider and toggles itself, refreshing_ keeps their signals from being written back. A change of
 * language discards the widgets and builds them again from style_, which outlives them.
 */
#include "render/PreviewStylePanel.h"

#include "l10n/L10n.h"
#include "stores/L10nSettings.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Sizes are given in points on screen, which are pixels here; QFont's pixel size is whole.
QFont pixelFont(const QWidget* widget, double px, QFont::Weight weight = QFont::Normal)
{
    QFont f = widget->font();
    // Points are 1/72 inch, so 10.5 px at 96 dpi becomes 7.875 pt and keeps its fraction. The
    // floor of 1 keeps a zero dpi out of the division.
    f.setPointSizeF(px * 72.0 / std::max(1, widget->logicalDpiY()));
    f.setWeight(weight);
    return f;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QColor primary(const QWidget* w) { return w->palette().color(QPalette::WindowText); }
QColor secondary(const QWidget* w) { return withAlpha(primary(w), 0.55); }
QColor tertiary(const QWidget* w) { return withAlpha(primary(w), 0.3); }

// Sets both roles because labels and plain frame lines draw with WindowText, while buttons draw
// with ButtonText.
void setTextColor(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

// A colour dot; a ring in the accent colour marks the current one. Only the dot takes clicks.
class SwatchButton : public QAbstractButton
{
public:
    SwatchButton(std::optional<QString> hex, QWidget* parent)
        : QAbstractButton(parent)
        , hex_(std::move(hex))
    {
        // 15 for the dot and 3 on each side for the ring make 21 by 21, so marking a swatch as
        // current never shifts the row.
        setFixedSize(kDot + 2 * kRing, kDot + 2 * kRing);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setCurrent(bool current)
    {
        // Kept as a dynamic property that paintEvent() reads back; setting one does not repaint
        // the widget, hence the update().
        setProperty("current", current);
        update();
    }

    // No colour stands for the automatic swatch, which is painted as a gradient of the text
    // colour.
    void setFill(const std::optional<QColor>& color)
    {
        fill_ = color;
        update();
    }

protected:
    bool hitButton(const QPoint& pos) const override
    {
        // The centre is (10.5, 10.5) and the radius 7.5: a click at (1, 10) lies about 9.5 away
        // and misses, though it is inside the widget's square.
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return std::hypot(d.x(), d.y()) <= kDot / 2.0;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(kRing, kRing, kDot, kDot);
        const QColor ink = palette().color(QPalette::WindowText);
        if (fill_) {
            p.setBrush(*fill_);
        } else {
            QLinearGradient g(dot.topLeft(), dot.bottomLeft());
            g.setColorAt(0, withAlpha(ink, 0.75));
            g.setColorAt(1, withAlpha(ink, 0.18));
            p.setBrush(g);
        }
        p.setPen(Qt::NoPen);
        p.drawEllipse(dot);
        // Inner border: 1 pt in the primary colour at 18 %.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(ink, 0.18), 1));
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        if (property("current").toBool()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // The 2 px pen is centred 1 px inside the edge, so the ring covers the outer 2 px and
            // leaves a 1 px gap before the dot, which starts at 3.
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    static constexpr int kDot = 15;
    static constexpr int kRing = 3;
    std::optional<QString> hex_;
    std::optional<QColor> fill_;
};

} // namespace

PreviewStylePanel::PreviewStylePanel(const PreviewStyle& style, QWidget* parent)
    : QWidget(parent)
    , style_(style)
{
    setFixedWidth(panelWidth);
    build();
    // Its texts follow the interface language like every other view.
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &PreviewStylePanel::rebuild);
}

// Replaces the panel's widgets but keeps style_, so no change of style is announced.
void PreviewStylePanel::rebuild()
{
    // Direct children are enough, as deeper widgets go with their parents. The colour dialog is a
    // direct child too, which is why the loop has to skip it.
    const QList<QWidget*> parts = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* part : parts) {
        if (part == picker_)
            continue; // an open colour dialog stays
        // Deletion waits for the event loop; without hiding them now, the old widgets would show
        // together with the new ones.
        part->hide();
        part->deleteLater();
    }
    // A widget takes one layout at a time: build() could not install its column while the old one
    // is still set. Deleting the layout leaves the widgets in it alone.
    delete layout();
    // These point to widgets about to be deleted, and the refresh() at the end of build() walks
    // through them. The slider and the size label need no reset because build() assigns them anew
    // before that.
    swatchButtons_.clear();
    toggles_.clear();
    pickerButton_ = nullptr;
    build();
    updateGeometry();
}

QSize PreviewStylePanel::sizeHint() const
{
    // A menu or popover sizes its content by the hint: it must include the wrapped note.
    return {panelWidth, heightForWidth(panelWidth)};
}

QSize PreviewStylePanel::minimumSizeHint() const
{
    return sizeHint();
}

// The order matters: the rows read swatches_ and labelWidth_, and refresh() uses the slider and
// size label without a null check, so it comes last.
void PreviewStylePanel::build()
{
    swatches_ = {
        {L(QStringLiteral("自动（跟随深浅色）")), std::nullopt},
        {L(QStringLiteral("黑")), QStringLiteral("#1C1C1E")},
        {L(QStringLiteral("红")), QStringLiteral("#D32F2F")},
        {L(QStringLiteral("绿")), QStringLiteral("#2E7D32")},
        {L(QStringLiteral("蓝")), QStringLiteral("#1565C0")},
        {L(QStringLiteral("紫")), QStringLiteral("#6A1B9A")},
        {L(QStringLiteral("灰")), QStringLiteral("#8E8E93")},
    };

    // Row labels share one column, 30 wide or as wide as the widest of them needs.
    const QFontMetricsF labelMetrics(pixelFont(this, labelPixels));
    labelWidth_ = 30;
    // Measured in the font that label() sets, with 2 px to spare: a title 33.4 wide gives 34 + 2 =
    // 36, while one of 27.2 gives 30 and leaves the minimum as it is.
    for (const char* title : {"字号", "颜色", "字母", "数字"})
        labelWidth_ = std::max(labelWidth_, int(std::ceil(labelMetrics.horizontalAdvance(L(QString::fromUtf8(title))))) + 2);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(11);
    column->setContentsMargins(14, 14, 14, 14);
    column->addWidget(fontSizeRow());
    column->addWidget(colorRow());
    column->addWidget(divider());
    column->addWidget(glyphRow(L(QStringLiteral("字母")), &PreviewStyle::lettersItalic, &PreviewStyle::lettersBold,
                               QStringLiteral("letters")));
    column->addWidget(glyphRow(L(QStringLiteral("数字")), &PreviewStyle::digitsItalic, &PreviewStyle::digitsBold,
                               QStringLiteral("digits")));
    column->addWidget(divider());
    column->addWidget(footer());
    refresh();
}

// Takes six hex digits with or without a leading #, ignoring space around them; anything else,
// short forms such as #FFF included, gives no colour.
std::optional<QColor> PreviewStylePanel::colorFromHex(const QString& text)
{
    QStringView s = QStringView(text).trimmed();
    if (s.startsWith(QLatin1Char('#')))
        s = s.mid(1);
    if (s.size() != 6)
        return std::nullopt;
    // toUInt() alone would let through text such as 0x1234 or +12345, which is also six characters
    // long. Characters beyond ASCII are replaced by x, which is no hex digit, and so are refused
    // as well.
    for (const QChar c : s)
        if (!std::isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return std::nullopt;
    bool ok = false;
    const uint value = s.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // D32F2F splits into D3, 2F and 2F, that is 211, 47 and 47.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// Writes upper-case digits after a #, the form used in swatches_. refresh() compares the texts
// exactly, so a picked colour equal to a swatch's marks that swatch.
std::optional<QString> PreviewStylePanel::hexString(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    float r = 0, g = 0, b = 0;
    rgb.getRgbF(&r, &g, &b);
    // Rounds to the nearest step, so 0.5 gives 127.5 and then 128, written 80. The clamp holds
    // each component to two digits.
    auto component = [](float v) { return std::clamp(int(std::lround(double(v) * 255)), 0, 255); };
    return QString::asprintf("#%02X%02X%02X", component(r), component(g), component(b));
}

// The text colour stands in when the style has no colour of its own or one that cannot be read.
QColor PreviewStylePanel::customColor() const
{
    if (style_.colorHex)
        if (const auto c = colorFromHex(*style_.colorHex))
            return *c;
    return primary(this);
}

void PreviewStylePanel::setCustomColor(const QColor& color)
{
    const auto hex = hexString(color);
    if (!hex)
        return;
    PreviewStyle s = style_;
    s.colorHex = *hex;
    write(s);
}

// Emits nothing, so an owner that passes its style in does not get it back as a change.
void PreviewStylePanel::setStyle(const PreviewStyle& style)
{
    if (style == style_)
        return;
    style_ = style;
    refresh();
}

void PreviewStylePanel::write(const PreviewStyle& style)
{
    // Stops the signals that refresh() sets off, and also edits that change nothing, such as
    // stepping up at the maximum size.
    if (refreshing_ || style == style_)
        return;
    // Stored and shown before the signal goes out, so a slot that reads the panel finds the new
    // style, and one that hands the same style back to setStyle() ends there.
    style_ = style;
    refresh();
    emit styleChanged(style_);
}

void PreviewStylePanel::stepFontSize(double delta)
{
    PreviewStyle s = style_;
    s.fontSize = std::clamp(s.fontSize + delta, PreviewStyle::minimumFontSize, PreviewStyle::maximumFontSize);
    write(s);
}

void PreviewStylePanel::refresh()
{
    // setValue() and setChecked() emit the signals that lead to write(). Without the flag, a
    // fractional size would be overwritten by the slider's whole number just by being shown.
    refreshing_ = true;
    const double size = style_.fontSize;
    slider_->setValue(std::isfinite(size) ? int(std::lround(std::clamp(size, PreviewStyle::minimumFontSize,
                                                                      PreviewStyle::maximumFontSize)))
                                          : int(PreviewStyle::minimumFontSize));
    // The fraction is cut off, so 17.6 reads 17. The conversion to qint64 is undefined for NaN,
    // infinities and values out of its range; such sizes leave the label empty.
    sizeValue_->setText(std::isfinite(size) && std::abs(size) < 1e9 ? QString::number(qint64(std::trunc(size)))
                                                                     : QString());
    for (int i = 0; i < swatchButtons_.size(); ++i) {
        const auto& hex = swatches_[i].hex;
        // The automatic swatch is current when the style has no colour. A custom colour that
        // matches no swatch leaves all of them without a ring.
        const bool current = (!hex && !style_.colorHex) || (hex && style_.colorHex && *hex == *style_.colorHex);
        static_cast<SwatchButton*>(swatchButtons_[i])->setCurrent(current);
    }
    for (const auto& [button, flag] : toggles_)
        button->setChecked(style_.*flag);
    if (pickerButton_) {
        const QColor c = customColor();
        // The border is written with its alpha first, as #AARRGGBB, because the plain name would
        // lose the transparency.
        pickerButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 3px; }")
                                         .arg(c.name(), withAlpha(primary(this), 0.3).name(QColor::HexArgb)));
    }
    refreshing_ = false;
}

// The widget has no parent yet; it gets one when build() adds it to the column. An empty title
// leaves the label out.
std::pair<QWidget*, QHBoxLayout*> PreviewStylePanel::row(int spacing, const QString& title)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    if (!title.isEmpty())
        layout->addWidget(label(title));
    return {widget, layout};
}

QLabel* PreviewStylePanel::label(const QString& text)
{
    auto* l = new QLabel(text);
    l->setFont(pixelFont(this, labelPixels));
    setTextColor(l, secondary(this));
    l->setFixedWidth(labelWidth_);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QWidget* PreviewStylePanel::divider()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 1, 0, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    setTextColor(line, withAlpha(primary(this), 0.15));
    layout->addWidget(line);
    return holder;
}

QWidget* PreviewStylePanel::fontSizeRow()
{
    const auto [widget, layout] = row(8, L(QStringLiteral("字号")));

    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("fontSizeSlider"));
    slider_->setRange(int(PreviewStyle::minimumFontSize), int(PreviewStyle::maximumFontSize));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    // Connected after setRange(), which can move the slider from its initial 0 to the minimum; a
    // handler already in place would write that over the style's size.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        PreviewStyle s = style_;
        s.fontSize = value;
        write(s);
    });
    layout->addWidget(slider_, 1);

    sizeValue_ = new QLabel;
    sizeValue_->setObjectName(QStringLiteral("fontSizeValue"));
    QFont digits = pixelFont(this, 10.5, QFont::Medium);
    sizeValue_->setFont(digits);
    setTextColor(sizeValue_, secondary(this));
    // A fixed width keeps the slider's length the same whatever number is shown.
    sizeValue_->setFixedWidth(20);
    sizeValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(sizeValue_);

    // A stepper: up and down arrows, no text of its own.
    auto* stepper = new QWidget;
    auto* arrows = new QVBoxLayout(stepper);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    for (const auto& [name, arrow, delta] : {std::tuple{"stepUp", Qt::UpArrow, 1.0}, std::tuple{"stepDown", Qt::DownArrow, -1.0}}) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setArrowType(arrow);
        // Holding an arrow repeats clicked, so the size keeps stepping until the clamp in
        // stepFontSize() stops it.
        b->setAutoRepeat(true);
        b->setFixedSize(16, 10);
        connect(b, &QToolButton::clicked, this, [this, d = delta] { stepFontSize(d); });
        arrows->addWidget(b);
    }
    layout->addWidget(stepper);
    return widget;
}

QWidget* PreviewStylePanel::colorRow()
{
    const auto [widget, layout] = row(5, L(QStringLiteral("颜色")));
    for (int i = 0; i < swatches_.size(); ++i) {
        const Swatch& swatch = swatches_[i];
        auto* b = new SwatchButton(swatch.hex, widget);
        b->setObjectName(QStringLiteral("swatch-%1").arg(i));
        b->setToolTip(swatch.name);
        b->setAccessibleName(swatch.name);
        b->setFill(swatch.hex ? colorFromHex(*swatch.hex) : std::nullopt);
        // The hex is copied into the handler, because build() replaces the contents of swatches_.
        connect(b, &QAbstractButton::clicked, this, [this, hex = swatch.hex] {
            PreviewStyle s = style_;
            s.colorHex = hex;
            write(s);
        });
        // Appended in the order of swatches_: refresh() pairs the two lists by index and casts
        // each entry back to SwatchButton.
        swatchButtons_ << b;
        layout->addWidget(b);
    }
    auto* picker = new QToolButton;
    picker->setObjectName(QStringLiteral("colorPicker"));
    picker->setToolTip(L(QStringLiteral("自定义颜色")));
    picker->setAccessibleName(L(QStringLiteral("自定义颜色")));
    picker->setFixedSize(22, 15);
    connect(picker, &QToolButton::clicked, this, &PreviewStylePanel::openColorPicker);
    pickerButton_ = picker;
    layout->addWidget(picker);
    layout->addStretch(1);
    return widget;
}

void PreviewStylePanel::openColorPicker()
{
    if (!picker_) {
        // The starting colour is given before the signal is connected, so opening the dialog on
        // the automatic colour does not by itself turn it into a fixed one.
        picker_ = new QColorDialog(customColor(), this);
        picker_->setOption(QColorDialog::ShowAlphaChannel);
        picker_->setWindowTitle(L(QStringLiteral("自定义颜色")));
        picker_->setAttribute(Qt::WA_DeleteOnClose);
        // The preview follows while the user picks.
        connect(picker_, &QColorDialog::currentColorChanged, this, &PreviewStylePanel::setCustomColor);
    }
    // Returns at once instead of waiting for the dialog to close; the colours arrive through
    // setCustomColor().
    picker_->open();
}

// The member pointers say which flags the two buttons edit, so letters and digits share this code.
// The prefix makes object names such as lettersItalic.
QWidget* PreviewStylePanel::glyphRow(const QString& title, bool PreviewStyle::*italic, bool PreviewStyle::*bold,
                                     const QString& namePrefix)
{
    const auto [widget, layout] = row(6, title);
    for (const auto& [text, flag, suffix] :
         {std::tuple{QStringLiteral("斜体"), italic, "Italic"}, std::tuple{QStringLiteral("粗体"), bold, "Bold"}}) {
        auto* b = new QToolButton;
        b->setObjectName(namePrefix + QLatin1String(suffix));
        b->setText(L(text));
        b->setCheckable(true);
        b->setFont(pixelFont(this, 11));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::toggled, this, [this, f = flag](bool on) {
            PreviewStyle s = style_;
            s.*f = on;
            write(s);
        });
        // refresh() reads each flag through this pair to set its button.
        toggles_.push_back({b, flag});
        layout->addWidget(b);
    }
    layout->addStretch(1);
    return widget;
}

QWidget* PreviewStylePanel::footer()
{
    // A spacing of -1 leaves the gap to the widget style's default.
    const auto [widget, layout] = row(-1, QString());
    auto* note = new QLabel(L(QStringLiteral("影响预览、截图和插入 Word 的图片，不改 LaTeX 源文")));
    note->setObjectName(QStringLiteral("footerNote"));
    note->setFont(pixelFont(this, 10));
    // Wrapping makes the note's height depend on the panel's width, which is why sizeHint() asks
    // for the height at that width.
    note->setWordWrap(true);
    setTextColor(note, tertiary(this));
    layout->addWidget(note, 1, Qt::AlignTop);

    auto* reset = new QPushButton(L(QStringLiteral("恢复默认")));
    reset->setObjectName(QStringLiteral("resetButton"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setFont(pixelFont(this, 10.5));
    reset->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); }"));
    // Goes through write() like any edit, so the reset is announced, and does nothing when the
    // style is already the standard one.
    connect(reset, &QPushButton::clicked, this, [this] { write(PreviewStyle::standard()); });
    layout->addWidget(reset, 0, Qt::AlignTop);
    return widget;
}
