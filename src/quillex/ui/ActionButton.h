#pragma once

#include "ui/Style.h"

#include <QAbstractButton>
#include <QColor>
#include <QKeySequence>
#include <QMargins>
#include <QPointer>

class Spinner;

class QShortcut;

// A push button drawn by the kit: an optional leading symbol, an optional text and an
// optional trailing symbol, in one of three looks:
//  - plain: no chrome, content in contentColor() (secondary by default), an optional
//    fill behind it (setFill) and padding of your choice;
//  - bordered: a white, hairline-edged rounded button with primary-coloured content;
//  - prominent: an accent-filled rounded button with white content.
// Bordered and prominent come in two control sizes (regular 24 px high, small 20 px).
// A disabled button draws at 40 % opacity.
//
// setKeyEquivalent() gives the button a window-wide keyboard shortcut that acts only while
// the button is visible and enabled. When a menu of the same window holds the same keys,
// the button wins while it can act, and the menu item acts otherwise (as a menu's key
// equivalent does behind a window's own buttons). Return as key equivalent makes the button
// its window's default.
//
// Keys, on Linux's terms: Space, Return and Enter press the focused button; the window's
// default button takes Return only while no button has the focus.
class ActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Look { plain, bordered, prominent };
    enum class Size { regular, small };

    explicit ActionButton(Look look = Look::bordered, QWidget* parent = nullptr);

    Look look() const { return m_look; }
    void setLook(Look look);
    Size controlSize() const { return m_size; }
    void setControlSize(Size size);

    // The text's font (the UI font at `points`); symbols take the same size unless set.
    void setFontPoints(qreal points, Style::Weight weight = Style::Weight::regular);
    // A leading symbol (empty: none) and its size; 0 points: the text's size.
    void setSymbol(const QString& name, qreal points = 0, Style::Weight weight = Style::Weight::regular);
    QString symbol() const { return m_symbol; }
    void setTrailingSymbol(const QString& name, qreal points = 0, Style::Weight weight = Style::Weight::regular,
                           const QColor& color = QColor());
    QString trailingSymbol() const { return m_trailing; }

    // Plain look: the colour of text and symbols, a fill behind the content, the padding
    // around it and the fill's corner radius. Bordered and prominent ignore them.
    void setContentColor(const QColor& color);
    QColor contentColor() const { return m_contentColor; }
    void setTextColor(const QColor& color); // text only; symbols keep contentColor()
    void setFill(const QColor& color);
    QColor fill() const { return m_fill; }
    void setPadding(const QMargins& padding);
    void setCornerRadius(qreal radius);
    // Space between symbol and text (default 4).
    void setSpacing(int spacing);
    // The button is at least this wide (content centred).
    void setMinimumContentWidth(int width);

    // Busy: a small spinner turns in place of the leading symbol (for a running action).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    void setKeyEquivalent(const QKeySequence& keys);
    QKeySequence keyEquivalent() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal drawnWidth() const;
    QSize contentSize() const;
    qreal leadingSide() const; // the leading symbol's or the spinner's side, 0 without
    void placeSpinner();
    QMargins chromePadding() const;
    QColor shownContentColor() const;
    qreal symbolPoints(qreal points) const;

    Look m_look;
    Size m_size = Size::regular;
    qreal m_fontPoints = 13;
    QString m_symbol;
    qreal m_symbolPoints = 0;
    Style::Weight m_symbolWeight = Style::Weight::regular;
    QString m_trailing;
    qreal m_trailingPoints = 0;
    Style::Weight m_trailingWeight = Style::Weight::regular;
    QColor m_trailingColor;
    QColor m_contentColor;
    QColor m_textColor;
    QColor m_fill;
    QMargins m_padding;
    qreal m_cornerRadius = 5;
    int m_spacing = 4;
    int m_minimumContentWidth = 0;
    bool m_hovered = false;
    bool m_busy = false;
    QPointer<Spinner> m_spinner;
    // Not the button's own shortcut, which setText() replaces with the text's mnemonic.
    QShortcut* m_keys = nullptr;
};
