/*
 * Measures and paints a button as one row of up to three parts (symbol or spinner, text, trailing
 * symbol) and routes the keys that press it. Setters store a value and ask for a new layout, a
 * repaint or both. sizeHint() and paintEvent() both take the row's width from drawnWidth() and the
 * margins from chromePadding(), so a change there keeps measuring and painting in step. A key
 * equivalent is a QShortcut owned by the button; one application-wide filter steps in when Qt
 * finds the key ambiguous or a popup has just had it.
 */
#include "ui/ActionButton.h"

#include "ui/Spinner.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>
#include <QShortcutEvent>

#include <algorithm>
#include <utility>

namespace {

// Return and Enter (the keypad's) press a focused button alike.
bool isEnterKey(const QKeyEvent* key)
{
    // The keypad's Enter carries KeypadModifier, so that one is masked out; with Shift, Ctrl or
    // another modifier the key does not count.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A key held by a button and by a menu item of the same window reaches neither through
// Qt's shortcut map: it is ambiguous. This filter hands such a key to the button, which
// is only in the running while it is visible and enabled.
// A key taken by a popup is not the buttons' either: a combo box list closes on Return
// without claiming the key, which would then press the window's default button too.
class KeyEquivalents : public QObject
{
public:
    // Created on first use as a child of qApp, so the application object must exist by then. As a
    // filter on qApp it sees an event before the object the event is meant for.
    static KeyEquivalents& shared()
    {
        static auto* filter = [] {
            auto* f = new KeyEquivalents(qApp);
            qApp->installEventFilter(f);
            return f;
        }();
        return *filter;
    }

    void add(ActionButton* button)
    {
        // Deleted buttons leave null pointers behind, which are dropped here. A button that is
        // given new keys is already listed and is not added twice.
        m_buttons.removeAll(nullptr);
        if (!m_buttons.contains(button))
            m_buttons.append(button);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event before it tries the shortcuts for the same key press, so the flag
        // set here is ready when the Shortcut event follows. Returning false lets the widget still
        // answer it.
        if (event->type() == QEvent::ShortcutOverride) {
            // Offered first to the focus widget, which for a key typed into a popup is in it.
            const auto* widget = qobject_cast<QWidget*>(watched);
            m_keyInPopup = widget && widget->window()->windowType() == Qt::Popup;
            return false;
        }
        if (event->type() != QEvent::Shortcut)
            return QObject::eventFilter(watched, event);
        // The flag is read and cleared in one go, so a key typed into a popup suppresses one
        // shortcut at most. Returning true drops the event before the button's QShortcut sees it;
        // shortcuts of other owners pass.
        if (std::exchange(m_keyInPopup, false) && isButtonKey(watched))
            return true;
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        // A key with a single holder goes on to its QShortcut, whose activated signal clicks the
        // button. Only a shared key needs the search below.
        if (!shortcut->isAmbiguous())
            return false;
        // The first match in the order of registration wins. Buttons of inactive windows are
        // passed over, so two windows can use the same key, and a button whose keys were cleared
        // stays listed without matching.
        for (const QPointer<ActionButton>& button : std::as_const(m_buttons)) {
            if (button && button->keyEquivalent() == shortcut->key() && button->isVisible() && button->isEnabled()
                && button->window()->isActiveWindow()) {
                button->animateClick();
                return true;
            }
        }
        return false;
    }

private:
    using QObject::QObject;

    // Relies on setKeyEquivalent() making the button the parent of its QShortcut. A menu item's
    // event goes to a QAction, which fails the first cast.
    bool isButtonKey(QObject* watched) const
    {
        auto* shortcut = qobject_cast<QShortcut*>(watched);
        auto* owner = shortcut ? qobject_cast<ActionButton*>(shortcut->parent()) : nullptr;
        return owner && m_buttons.contains(owner);
    }

    QList<QPointer<ActionButton>> m_buttons;
    bool m_keyInPopup = false;
};

constexpr int regularHeight = 24;
constexpr int smallHeight = 20;

} // namespace

ActionButton::ActionButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_contentColor(Style::textSecondary())
{
    // Tab reaches the button but a click does not move the focus to it, so a text field keeps the
    // focus while its buttons are clicked.
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt send the HoverEnter and HoverLeave events that event() turns into m_hovered.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFont(Style::font(m_fontPoints));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActionButton::setLook(Look look)
{
    m_look = look;
    updateGeometry();
    update();
}

void ActionButton::setControlSize(Size size)
{
    m_size = size;
    updateGeometry();
    update();
}

void ActionButton::setFontPoints(qreal points, Style::Weight weight)
{
    m_fontPoints = points;
    setFont(Style::font(points, weight));
    updateGeometry();
    update();
}

void ActionButton::setSymbol(const QString& name, qreal points, Style::Weight weight)
{
    m_symbol = name;
    m_symbolPoints = points;
    m_symbolWeight = weight;
    updateGeometry();
    update();
}

void ActionButton::setTrailingSymbol(const QString& name, qreal points, Style::Weight weight, const QColor& color)
{
    m_trailing = name;
    m_trailingPoints = points;
    m_trailingWeight = weight;
    m_trailingColor = color;
    updateGeometry();
    update();
}

// Colours do not enter the size, so a repaint is enough here.
void ActionButton::setContentColor(const QColor& color)
{
    m_contentColor = color;
    update();
}

void ActionButton::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void ActionButton::setFill(const QColor& color)
{
    m_fill = color;
    update();
}

void ActionButton::setPadding(const QMargins& padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

void ActionButton::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void ActionButton::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

void ActionButton::setMinimumContentWidth(int width)
{
    m_minimumContentWidth = width;
    updateGeometry();
}

void ActionButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Made at the first busy spell and kept for later ones. It must exist before updateGeometry(),
    // because leadingSide() measures the spinner only when there is one.
    if (busy && !m_spinner) {
        m_spinner = new Spinner(Spinner::Size::mini, this);
        m_spinner->hide();
    }
    if (m_spinner)
        m_spinner->setVisible(busy);
    updateGeometry();
    update();
}

void ActionButton::setKeyEquivalent(const QKeySequence& keys)
{
    if (!m_keys) {
        // A shortcut of the button's own widget: it acts only while the button is visible
        // and enabled.
        m_keys = new QShortcut(this);
        m_keys->setContext(Qt::WindowShortcut);
        // A key held down presses the button once, as a click does.
        m_keys->setAutoRepeat(false);
        connect(m_keys, &QShortcut::activated, this, &QAbstractButton::animateClick);
    }
    // Later calls change the key of the same QShortcut, so its connection is made once.
    m_keys->setKey(keys);
    if (!keys.isEmpty())
        KeyEquivalents::shared().add(this);
}

QKeySequence ActionButton::keyEquivalent() const
{
    return m_keys ? m_keys->key() : QKeySequence();
}

// Zero or less means the text's size, looked up at each use: a symbol without a size of its own
// follows setFontPoints().
qreal ActionButton::symbolPoints(qreal points) const
{
    return points > 0 ? points : m_fontPoints;
}

qreal ActionButton::leadingSide() const
{
    // While busy, the spinner's width replaces the symbol's. A button without a symbol therefore
    // grows by the spinner and a gap when it turns busy.
    if (m_busy && m_spinner)
        return m_spinner->sizeHint().width();
    return m_symbol.isEmpty() ? 0 : Symbols::sideFor(symbolPoints(m_symbolPoints));
}

qreal ActionButton::drawnWidth() const
{
    qreal width = 0;
    int parts = 0;
    if (const qreal side = leadingSide(); side > 0) {
        width += side;
        ++parts;
    }
    if (!text().isEmpty()) {
        width += QFontMetricsF(font()).horizontalAdvance(text());
        ++parts;
    }
    if (!m_trailing.isEmpty()) {
        width += Symbols::sideFor(symbolPoints(m_trailingPoints));
        ++parts;
    }
    // Gaps lie only between parts: a symbol of 16 and a text of 40 with spacing 4 make 60, and a
    // trailing symbol of 10 makes it 74. With no parts, max() keeps the gap count from becoming
    // -1.
    return width + std::max(0, parts - 1) * m_spacing;
}

QSize ActionButton::contentSize() const
{
    qreal height = QFontMetricsF(font()).height();
    height = std::max(height, leadingSide());
    if (!m_trailing.isEmpty())
        height = std::max<qreal>(height, Symbols::sideFor(symbolPoints(m_trailingPoints)));
    // Rounded up, so 59.2 becomes 60 and the row is not cut. The minimum width enlarges only the
    // room; drawnWidth() stays as it is, which is what centres the row in it.
    return QSize(std::max(int(std::ceil(drawnWidth())), m_minimumContentWidth), int(std::ceil(height)));
}

QMargins ActionButton::chromePadding() const
{
    if (m_look == Look::plain)
        return m_padding;
    // Icon-only buttons are a little narrower than titled ones.
    const bool iconOnly = text().isEmpty();
    // A regular button with just a symbol of 16 comes to 8 + 16 + 8 = 32 wide. The vertical
    // margins are zero because sizeHint() sets the least height of these looks.
    const int horizontal = m_size == Size::regular ? (iconOnly ? 8 : 10) : (iconOnly ? 6 : 8);
    return QMargins(horizontal, 0, horizontal, 0);
}

QSize ActionButton::sizeHint() const
{
    const QSize content = contentSize();
    const QMargins padding = chromePadding();
    int height = content.height() + padding.top() + padding.bottom();
    // A floor, not a fixed height: in the regular size, content 17 high gives 24, while content 28
    // high stays 28.
    if (m_look != Look::plain)
        height = std::max(height, m_size == Size::regular ? regularHeight : smallHeight);
    return QSize(content.width() + padding.left() + padding.right(), height);
}

QSize ActionButton::minimumSizeHint() const
{
    return sizeHint();
}

// Finds the same start of the row as paintEvent(), so the two formulas must agree. In a button 80
// wide with 10 padding, a row of 40 starts at 10 + (60 - 40) / 2 = 20.
void ActionButton::placeSpinner()
{
    const QRect inner = rect().marginsRemoved(chromePadding());
    const int side = int(leadingSide());
    const QRect slot(int(std::round(inner.left() + (inner.width() - drawnWidth()) / 2.0)),
                     int(std::round(inner.top() + (inner.height() - side) / 2.0)), side, side);
    // This runs during painting, so the spinner is moved only when its place has changed.
    if (m_spinner->geometry() != slot)
        m_spinner->setGeometry(slot);
}

QColor ActionButton::shownContentColor() const
{
    switch (m_look) {
    case Look::plain: return m_contentColor;
    case Look::bordered: return Style::textPrimary();
    case Look::prominent: return Qt::white;
    }
    return m_contentColor;
}

bool ActionButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        m_hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
        m_hovered = false;
        update();
        break;
    case QEvent::ShortcutOverride:
        // The focused button takes Return before the window's default button does.
        if (isEnterKey(static_cast<QKeyEvent*>(event))) {
            // An accepted override makes Qt deliver the key as an ordinary key press instead of
            // trying the shortcuts, and keyPressEvent() then does the click.
            event->accept();
            return true;
        }
        break;
    case QEvent::ToolTipChange:
        // A button that shows only a symbol has no text for a screen reader: its tool tip
        // names it.
        if (text().isEmpty())
            setAccessibleName(toolTip());
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void ActionButton::keyPressEvent(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        // Repeats of a held key are accepted without a click, so one hold presses once and the
        // repeats do not travel on to the parent widget. Space is left to the base class.
        if (!event->isAutoRepeat())
            animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ActionButton::changeEvent(QEvent* event)
{
    // Also catches a font set from outside setFontPoints(), which changes the text's width just
    // the same.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

// Paints from back to front: the face of the look, then the focus ring, then the row of parts from
// left to right.
void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Holds for everything this painter draws from here on. The spinner is a widget of its own and
    // is not dimmed by it.
    if (!isEnabled())
        painter.setOpacity(0.4);

    // Half a pixel in, the 0.8 wide edge covers 0.1 to 0.9 of the outermost pixel and is not
    // clipped by the widget's border.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool down = isDown();
    switch (m_look) {
    case Look::plain:
        if (m_fill.isValid()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
            painter.fillPath(path, m_fill);
        }
        // A veil over the fill, not in place of it, so a plain button without a fill also shows
        // that it is pressed.
        if (down) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
            painter.fillPath(path, Style::primary(0.08));
        }
        break;
    case Look::bordered: {
        const qreal radius = m_size == Size::regular ? 6 : 5;
        QPainterPath path;
        path.addRoundedRect(frame, radius, radius);
        // A soft drop under the edge, then the face and its hairline.
        painter.fillPath(path.translated(0, 0.5), Style::primary(0.06));
        painter.fillPath(path, down ? QColor(0xE6, 0xE6, 0xE6) : (m_hovered ? QColor(0xFD, 0xFD, 0xFD) : Qt::white));
        painter.setPen(QPen(Style::primary(0.16), 0.8));
        painter.drawPath(path);
        break;
    }
    case Look::prominent: {
        const qreal radius = m_size == Size::regular ? 6 : 5;
        QPainterPath path;
        path.addRoundedRect(frame, radius, radius);
        QColor face = Style::accent();
        // Pressed is tested before hovered, since the pointer is usually over the button while it
        // is held down.
        if (down)
            face = face.darker(118);
        else if (m_hovered)
            face = face.lighter(106);
        painter.fillPath(path, face);
        painter.setPen(QPen(Style::primary(0.10), 0.8));
        painter.drawPath(path);
        break;
    }
    }

    if (Style::showsFocusRing(this)) {
        // Has to repeat the radii used for the faces above, or the ring would leave the corners.
        const qreal radius = m_look == Look::plain ? m_cornerRadius : (m_size == Size::regular ? 6 : 5);
        Style::drawFocusRing(painter, QRectF(rect()), radius);
        // On the accent face an accent ring alone does not show: a white line inside it
        // parts the two.
        if (m_look == Look::prominent) {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(Qt::NoBrush);
            // The corner shrinks about as much as the line is inset, so the curves run parallel: 6
            // becomes 3.5 and 5 becomes 2.5.
            painter.drawRoundedRect(QRectF(rect()).adjusted(2.75, 2.75, -2.75, -2.75), radius - 2.5, radius - 2.5);
        }
    }

    const QColor color = shownContentColor();
    const QRect inner = rect().marginsRemoved(chromePadding());
    const QFontMetricsF metrics(font());
    // x is where the next part begins; each part drawn moves it on by its width and the spacing.
    // In a button narrower than its row the offset is negative, and the row overflows equally on
    // both sides.
    qreal x = inner.left() + (inner.width() - drawnWidth()) / 2.0;
    const qreal centreY = inner.top() + inner.height() / 2.0;

    auto drawSymbol = [&](const QString& name, qreal points, Style::Weight weight, const QColor& tint) {
        const qreal shownPoints = symbolPoints(points);
        // Asked for at the screen's pixel ratio, so the symbol stays sharp on a scaled display.
        const QPixmap pixmap = Symbols::pixmap(name, shownPoints, tint, weight, devicePixelRatioF());
        const int side = Symbols::sideFor(shownPoints);
        // Only the drawing position is rounded to whole pixels. x keeps its fraction, so rounding
        // does not add up along the row.
        painter.drawPixmap(QPointF(std::round(x), std::round(centreY - side / 2.0)), pixmap);
        x += side + m_spacing;
    };
    if (m_busy && m_spinner) {
        // Nothing is painted for the spinner here; it is put in its slot and the row skips the
        // room that leadingSide() counted for it.
        placeSpinner();
        x += leadingSide() + m_spacing;
    } else if (!m_symbol.isEmpty()) {
        drawSymbol(m_symbol, m_symbolPoints, m_symbolWeight, color);
    }
    if (!text().isEmpty()) {
        // Only the plain look heeds the text's own colour; without one the text is coloured like
        // the symbols.
        painter.setPen(m_textColor.isValid() && m_look == Look::plain ? m_textColor : color);
        painter.setFont(font());
        const qreal width = metrics.horizontalAdvance(text());
        // The box is one pixel wider than the text so that rounding cannot clip the last letter,
        // while x moves on by the measured width.
        const QRectF box(x, inner.top(), width + 1, inner.height());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        x += width + m_spacing;
    }
    if (!m_trailing.isEmpty())
        drawSymbol(m_trailing, m_trailingPoints, m_trailingWeight, m_trailingColor.isValid() ? m_trailingColor : color);
}
