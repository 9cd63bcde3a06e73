/*
 * Builds the rows once and then runs a loop: a control's handler copies the active format, changes
 * one member and gives the copy to the editor, whose changed() signal runs refresh(), which writes
 * the state back into the controls. The view holds no format itself, so switching sides only
 * changes the editor's side, and the same controls then show and edit the other format. The
 * constructor has to make all the rows before the first refresh(), which uses their pointers, and
 * before the closing width and height sums, which measure them.
 */
#include "word/NumberingFormatView.h"

#include "l10n/L10n.h"
#include "ui/ActionButton.h"
#include "ui/Divider.h"
#include "ui/SegmentedControl.h"
#include "ui/Style.h"
#include "word/NumberingEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int rowSpacing = 12;
constexpr int itemSpacing = 10;
constexpr int margin = 18;
constexpr int labelWidth = 62;
constexpr int checkboxWidth = 100;
constexpr int segmentedWidth = 160;
constexpr int stylePickerWidth = 170;
constexpr int bracketPickerWidth = 120;
constexpr int separatorWidth = 60;
constexpr int controlHeight = 20;
constexpr int minimumRowSpacing = 4;

QFont serif(qreal points, QFont::Weight weight)
{
    QFont f(QStringLiteral("Serif"));
    // The hint lets Qt fall back on some serif face where no family goes by that name.
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(Style::qtPointSize(points));
    f.setWeight(weight);
    return f;
}

QLabel* rowLabel(QWidget* owner, const QString& text)
{
    auto* label = new QLabel(text, owner);
    Style::setFont(label, 11.5);
    // One width for all row labels, so the controls after them start at the same x.
    label->setFixedWidth(labelWidth);
    // Longer translations take a second line rather than run into the control.
    label->setWordWrap(true);
    return label;
}

QLabel* hint(QWidget* owner, const QString& text)
{
    auto* label = new QLabel(text, owner);
    Style::setFont(label, 10.5);
    Style::setTextColor(label, Style::textTertiary());
    label->setWordWrap(true);
    return label;
}

QCheckBox* checkbox(QWidget* owner, const QString& text, const QString& name)
{
    auto* box = new QCheckBox(text, owner);
    Style::setFont(box, 11.5);
    box->setObjectName(name);
    return box;
}

QComboBox* picker(QWidget* owner, const QStringList& items, int width, const QString& name)
{
    auto* combo = new QComboBox(owner);
    Style::setFont(combo, 11.5);
    combo->addItems(items);
    combo->setFixedSize(width, controlHeight);
    combo->setObjectName(name);
    return combo;
}

QLineEdit* field(QWidget* owner, const QString& name)
{
    auto* edit = new QLineEdit(owner);
    edit->setFont(Style::monospaceFont(11.5));
    edit->setFixedHeight(controlHeight);
    edit->setObjectName(name);
    return edit;
}

// The kit's segmented picker, 160 points wide or as wide as its titles need.
SegmentedControl* segmented(QWidget* owner, const QStringList& titles, const QString& name)
{
    auto* control = new SegmentedControl(owner);
    control->setControlSize(SegmentedControl::Size::small);
    control->setSegments(titles);
    control->setObjectName(name);
    control->setFixedWidth(std::max(segmentedWidth, control->sizeHint().width()));
    return control;
}

QHBoxLayout* newRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(itemSpacing);
    row->setContentsMargins(0, 0, 0, 0);
    // The column takes ownership of the still empty row, so rows stand in the order of these
    // calls, whenever they are filled.
    column->addLayout(row);
    return row;
}

} // namespace

NumberingFormatView::NumberingFormatView(NumberingEditor& editor, std::function<void()> onDone,
                                         std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_onDone(std::move(onDone)), m_onCancel(std::move(onCancel))
{
    setFixedSize(panelWidth, panelHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin, margin, margin, margin);
    // No automatic gap here: what separates the column from the buttons is the stretch and the
    // single rowSpacing added near the end, and the height sum below counts on exactly that.
    outer->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    outer->addLayout(column);

    // 1: the side. The segment titles are the layout names, shown as written.
    QHBoxLayout* row = newRow(column);
    row->addWidget(rowLabel(this, L(QStringLiteral("编号位置"))));
    m_side = segmented(this, {QStringLiteral("右编号"), QStringLiteral("左编号")}, QStringLiteral("side"));
    row->addWidget(m_side);
    // A wrapping label takes the rest of the row itself; beside a stretch it would wrap early.
    row->addWidget(hint(this, L(QStringLiteral("左右各一套，切过去分别设置"))), 1);
    // Segment 0 is right and 1 is left; refresh() maps the side back the same way, so titles,
    // handler and refresh() have to change together. A real change of side makes the editor emit
    // changed(), which loads the other format into the controls.
    connect(m_side, &SegmentedControl::activated, this,
            [this](int index) { m_editor.setSide(index == 1 ? NumberSide::left : NumberSide::right); });

    // 2: simple or advanced form.
    row = newRow(column);
    row->addWidget(rowLabel(this, L(QStringLiteral("格式"))));
    m_mode = segmented(this, {L(QStringLiteral("简单格式")), L(QStringLiteral("高级格式"))}, QStringLiteral("mode"));
    row->addWidget(m_mode);
    row->addStretch(1);
    connect(m_mode, &SegmentedControl::activated, this, [this](int index) { setAdvancedMode(index == 1); });

    column->addWidget(new Divider(Qt::Horizontal, this));

    // 4 to 6: the three numbers.
    column->addWidget(styleRow(L(QStringLiteral("章节编号")), &NumberingFormat::hasChapter,
                               &NumberingFormat::chapterStyle, QStringLiteral("chapter")));
    column->addWidget(styleRow(L(QStringLiteral("分节编号")), &NumberingFormat::hasSection,
                               &NumberingFormat::sectionStyle, QStringLiteral("section")));
    column->addWidget(styleRow(L(QStringLiteral("公式")), &NumberingFormat::hasEquation,
                               &NumberingFormat::equationStyle, QStringLiteral("equation")));

    // 7: the bracket.
    row = newRow(column);
    m_bracketOn = checkbox(this, L(QStringLiteral("括号")), QStringLiteral("bracket.on"));
    row->addWidget(m_bracketOn);
    m_bracket = picker(this, {QStringLiteral("( )"), QStringLiteral("[ ]"), QStringLiteral("{ }")}, bracketPickerWidth,
                       QStringLiteral("bracket.kind"));
    row->addWidget(m_bracket);
    row->addStretch(1);
    connect(m_bracketOn, &QCheckBox::toggled, this, &NumberingFormatView::setBracketOn);
    connect(m_bracket, &QComboBox::activated, this, [this](int index) {
        NumberingFormat f = format();
        // The stored kind counts from 1 because 0 stands for no bracket: "[ ]" at index 1 is
        // stored as 2.
        f.bracket = index + 1;
        setFormat(f);
    });

    // 8: the separator.
    row = newRow(column);
    m_separatorOn = checkbox(this, L(QStringLiteral("分隔符")), QStringLiteral("separator.on"));
    row->addWidget(m_separatorOn);
    m_separator = field(this, QStringLiteral("separator.text"));
    m_separator->setFixedWidth(separatorWidth);
    row->addWidget(m_separator);
    m_separatorHint = hint(this, L(QStringLiteral("夹在章、节、式之间")));
    row->addWidget(m_separatorHint, 1);
    connect(m_separatorOn, &QCheckBox::toggled, this, &NumberingFormatView::setSeparatorOn);
    // Emptying the field stores an empty separator, which refresh() shows as an unticked box and a
    // disabled field; ticking the box brings back ".".
    connect(m_separator, &QLineEdit::textEdited, this, [this](const QString& text) {
        NumberingFormat f = format();
        f.separator = text;
        setFormat(f);
    });

    // 9: the advanced template.
    row = newRow(column);
    row->addWidget(rowLabel(this, L(QStringLiteral("高级格式"))));
    m_advanced = field(this, QStringLiteral("advanced.text"));
    m_advanced->setPlaceholderText(QStringLiteral("({C1}.{S1}.{E1})"));
    row->addWidget(m_advanced, 1);
    // Each edit goes to the editor at once, so the preview follows the typing. The text is stored
    // as typed, with no check here.
    connect(m_advanced, &QLineEdit::textEdited, this, [this](const QString& text) {
        NumberingFormat f = format();
        f.advanced = text;
        setFormat(f);
    });

    // 10: how templates are written.
    auto* help = new QVBoxLayout;
    help->setContentsMargins(0, 0, 0, 0);
    help->setSpacing(2);
    help->addWidget(hint(this, L(QStringLiteral("模板里 {C} = 章、{S} = 节、{E} = 式；后面的数字是样式"))));
    help->addWidget(hint(this, QStringLiteral("1 = 1,2,3　　2 = a,b,c　　3 = A,B,C　　4 = i,ii　　5 = I,II")));
    column->addLayout(help);

    column->addWidget(new Divider(Qt::Horizontal, this));

    // 12: the preview, on one baseline with its label.
    row = newRow(column);
    auto* previewLabel = new QLabel(L(QStringLiteral("预览")), this);
    Style::setFont(previewLabel, 11.5);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFont(serif(18, QFont::DemiBold));
    Style::setTextColor(m_preview, Style::textPrimary());
    // Aligning two labels at the bottom does not align their baselines, since the larger font
    // reaches further below its own. The small label is padded by the difference: with descents of
    // 5 and 3 it is raised by 2. The lower bound of 0 keeps the margin from going negative.
    previewLabel->setContentsMargins(
        0, 0, 0, std::max(0, QFontMetrics(m_preview->font()).descent() - QFontMetrics(previewLabel->font()).descent()));
    row->addWidget(previewLabel, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(m_preview, 0, Qt::AlignBottom);

    // 13: where the number stands.
    m_placement = new QLabel(this);
    m_placement->setObjectName(QStringLiteral("placement"));
    m_placement->setFont(Style::monospaceFont(10.5));
    Style::setTextColor(m_placement, Style::textSecondary());
    column->addWidget(m_placement);

    // The stretch takes the spare height and so pushes the buttons to the bottom edge; the spacing
    // after it stays even when nothing is spare.
    outer->addStretch(1);
    outer->addSpacing(rowSpacing);

    // 15: the buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(itemSpacing);
    buttons->addStretch(1);
    auto* cancel = new ActionButton(ActionButton::Look::bordered, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setText(L(QStringLiteral("取消")));
    cancel->setKeyEquivalent(QKeySequence(Qt::Key_Escape));
    auto* ok = new ActionButton(ActionButton::Look::prominent, this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setText(L(QStringLiteral("确定")));
    // Return commits from anywhere in the panel, a text field included.
    ok->setKeyEquivalent(QKeySequence(Qt::Key_Return));
    for (ActionButton* button : {cancel, ok}) {
        button->setFontPoints(11.5);
        button->setMinimumContentWidth(60);
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);
    // Calling an empty std::function throws, hence the test here and for OK. The view closes
    // nothing itself; that is up to the callbacks.
    connect(cancel, &ActionButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(ok, &ActionButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });

    // Nothing has emitted changed() for this view yet, so the controls get their first values from
    // the direct call. Later edits reach them through the connection, which ends with the view.
    connect(&m_editor, &NumberingEditor::changed, this, &NumberingFormatView::refresh);
    refresh();

    // One width for the checkboxes, so the controls after them line up; wider only when a
    // translation needs it.
    const QList<QCheckBox*> boxes = findChildren<QCheckBox*>();
    int boxWidth = checkboxWidth;
    for (const QCheckBox* box : boxes)
        boxWidth = std::max(boxWidth, box->sizeHint().width());
    for (QCheckBox* box : boxes)
        box->setFixedWidth(boxWidth);

    // Rows 12 apart, closer only when a translation's extra lines would not fit otherwise.
    const int width = panelWidth - 2 * margin;
    // Layouts, widgets and dividers all count as items: the 13 added above leave 12 gaps.
    const int gaps = column->count() - 1;
    const int natural = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
    // The measured height includes the gaps at their full size, here 12 * 12 = 144; taking them
    // off leaves the height of the rows alone.
    const int rows = natural - gaps * rowSpacing;
    // What the fixed panel height leaves for all the gaps together: 448 - 36 - 12 = 400, less the
    // buttons and the rows. With buttons of 24 and rows of 256 that is 120, or 10 for each of 12
    // gaps. Rows of 230 leave 146, which the whole-number division turns into 12. Rows of 340
    // leave 36, and the resulting 3 is raised to the minimum of 4, as a negative room would be.
    const int room = panelHeight - 2 * margin - rowSpacing - buttons->sizeHint().height() - rows;
    column->setSpacing(std::clamp(room / std::max(1, gaps), minimumRowSpacing, rowSpacing));
}

// The member pointers name the flag and the style this row edits, so one function serves chapter,
// section and equation. The handlers capture them by value, and m_styleRows keeps them so that
// refresh() reads the same members the handlers write.
QWidget* NumberingFormatView::styleRow(const QString& title, bool NumberingFormat::*has,
                                       NumberStyle NumberingFormat::*which, const QString& name)
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(itemSpacing);
    StyleRow entry{checkbox(box, title, name + QStringLiteral(".on")),
                   picker(box, styleTitles(), stylePickerWidth, name + QStringLiteral(".style")), has, which};
    row->addWidget(entry.on);
    row->addWidget(entry.style);
    row->addStretch(1);
    connect(entry.on, &QCheckBox::toggled, this, [this, has](bool on) {
        NumberingFormat f = format();
        f.*has = on;
        setFormat(f);
    });
    connect(entry.style, &QComboBox::activated, this, [this, which](int index) {
        NumberingFormat f = format();
        // The position in the picker is taken as a position in allCases(), so styleTitles() must
        // list its texts in that order. An index outside the list gives arabic.
        f.*which = NumberStyles::allCases().value(index, NumberStyle::arabic);
        setFormat(f);
    });
    m_styleRows.append(entry);
    return box;
}

QStringList NumberingFormatView::styleTitles()
{
    return {QStringLiteral("1, 2, 3, ..."), QStringLiteral("a, b, c, ..."), QStringLiteral("A, B, C, ..."),
            QStringLiteral("i, ii, iii, ..."), QStringLiteral("I, II, III, ...")};
}

// A copy, which the handlers can alter freely: the editor sees the edit only when the whole format
// comes back through setFormat().
NumberingFormat NumberingFormatView::format() const
{
    return m_editor.active();
}

// Does not refresh by itself: the controls are updated through changed(), so a format equal to the
// active one causes no work at all.
void NumberingFormatView::setFormat(const NumberingFormat& format)
{
    m_editor.setActive(format);
}

bool NumberingFormatView::advancedMode() const
{
    return !format().simple;
}

void NumberingFormatView::setAdvancedMode(bool on)
{
    NumberingFormat f = format();
    if (on) {
        // The simple form as it stands is where the advanced text starts.
        f.advanced = f.templateText();
        // Cleared after the call above, so templateText() sees the format as it was before the
        // switch.
        f.simple = false;
    } else {
        f.simple = true;
    }
    setFormat(f);
}

bool NumberingFormatView::bracketOn() const
{
    return format().bracket > 0;
}

// Asking for a bracket when kind 2 is set leaves it at 2. Turning it off forgets the kind, so off
// and on again ends at 1.
void NumberingFormatView::setBracketOn(bool on)
{
    NumberingFormat f = format();
    if (!on)
        f.bracket = 0;
    else if (f.bracket == 0)
        f.bracket = 1;
    setFormat(f);
}

bool NumberingFormatView::separatorOn() const
{
    return !format().separator.isEmpty();
}

// Turning it off drops the text, so a separator "-" switched off and on again comes back as ".".
void NumberingFormatView::setSeparatorOn(bool on)
{
    NumberingFormat f = format();
    if (!on)
        f.separator.clear();
    else if (f.separator.isEmpty())
        f.separator = QStringLiteral(".");
    setFormat(f);
}

QString NumberingFormatView::preview() const
{
    return format().render(1, 1, 1);
}

QString NumberingFormatView::placement() const
{
    const QString gap = QStringLiteral("    ");
    const QString formula = L(QStringLiteral("公式"));
    // With a preview of "(1)", the right side gives the word, four spaces and "(1)"; the left side
    // gives the reverse.
    return m_editor.side() == NumberSide::right ? formula + gap + preview() : preview() + gap + formula;
}

// Rewrites every control after each change, including the one the user just touched, so showing a
// value must not count as a new edit.
void NumberingFormatView::refresh()
{
    const NumberingFormat f = format();
    const bool simple = f.simple;

    {
        m_side->setCurrentIndex(m_editor.side() == NumberSide::left ? 1 : 0);
        m_mode->setCurrentIndex(simple ? 0 : 1);
    }

    for (const StyleRow& row : std::as_const(m_styleRows)) {
        // toggled() is emitted for setChecked() too, not just for clicks; unblocked, showing the
        // state would run the edit handlers.
        const QSignalBlocker blockOn(row.on);
        const QSignalBlocker blockStyle(row.style);
        row.on->setChecked(f.*row.has);
        // A style missing from the list gives -1, which leaves the picker without a selection.
        row.style->setCurrentIndex(int(NumberStyles::allCases().indexOf(f.*row.which)));
        row.on->setEnabled(simple);
        // The picker needs both: the simple form in use and its own number switched on.
        row.style->setEnabled(simple && f.*row.has);
    }

    {
        const QSignalBlocker blockOn(m_bracketOn);
        const QSignalBlocker blockKind(m_bracket);
        m_bracketOn->setChecked(f.bracket > 0);
        // Undoes the shift by one made when storing: kind 2 selects index 1. No bracket, or a kind
        // the picker does not list, selects nothing.
        m_bracket->setCurrentIndex(f.bracket >= 1 && f.bracket <= 3 ? f.bracket - 1 : -1);
        m_bracketOn->setEnabled(simple);
        m_bracket->setEnabled(simple && f.bracket > 0);
    }

    {
        // Only the box needs blocking: the text field is connected through textEdited(), which
        // setText() does not emit.
        const QSignalBlocker blockOn(m_separatorOn);
        m_separatorOn->setChecked(!f.separator.isEmpty());
        m_separatorOn->setEnabled(simple);
        // Set only when it differs, so the caret stays where the user types.
        if (m_separator->text() != f.separator)
            m_separator->setText(f.separator);
        m_separator->setEnabled(simple && !f.separator.isEmpty());
        m_separatorHint->setEnabled(simple);
    }

    // The same care as for the separator: setText() moves the caret to the end, which would
    // disturb typing in the middle of a template.
    if (m_advanced->text() != f.advanced)
        m_advanced->setText(f.advanced);
    // In the simple form the field stays visible but locked, still showing the stored text.
    m_advanced->setEnabled(!simple);

    m_preview->setText(preview());
    m_placement->setText(placement());
}
