#pragma once

#include <QColor>
#include <QString>

class ActionButton;
class ElidedLabel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces the settings panes are built from, at the sizes the sheet draws them.
namespace PaneKit {

// A label at `points` in `color`; wrapping ones take as many lines as they need.
QLabel* text(qreal points, const QColor& color, QWidget* parent, bool wraps = false);
// An explanation under a control: 10.5, tertiary, wrapping.
QLabel* explanation(QWidget* parent);
// The caption of a settings row: 11.5, secondary, one line, shrinking to 80 % before it
// is cut, in a 92-wide frame.
ElidedLabel* fieldLabel(QWidget* parent);
// A push button of a pane at `points` (bordered, small).
ActionButton* button(qreal points, QWidget* parent);

// Shows `shown` and hides `hidden`, two controls that take each other's place (a download
// button and its cancel button): the keyboard focus on either stays on the one shown.
void showInPlaceOf(QWidget* shown, QWidget* hidden);

// `color` drawn at `opacity` (the secondary colour at 0.45: a grey state dot).
QColor faded(QColor color, qreal opacity);

// A pane's column: no margins, `spacing` between items.
QVBoxLayout* column(QWidget* pane, int spacing);
// A row centred vertically with `spacing` between items (parented by the caller).
QHBoxLayout* row(int spacing);

} // namespace PaneKit
