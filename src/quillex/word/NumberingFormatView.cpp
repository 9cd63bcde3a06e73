#include "word/NumberingFormatView.h"

#include "l10n/L10n.h"
#include "word/NumberingEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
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

// Sizes are given in points on screen, which are pixels here.
QFont sized(QFont f, const QWidget* widget, double px, QFont::Weight weight = QFont::Normal)
{
    f.setPointSizeF(px * 72.0 / std::max(1, widget->logicalDpiY()));
    f.setWeight(weight);
    return f;
}

QFont systemFont(const QWidget* w, double px, QFont::Weight weight = QFont::Normal)
{
    return sized(w->font(), w, px, weight);
}

QFont monospaced(const QWidget* w, double px)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), w, px);
}

QFont serif(const QWidget* w, double px, QFont::Weight weight)
{
    QFont f(QStringLiteral("Serif"));
    f.setStyleHint(QFont::Serif);
    return sized(f, w, px, weight);
}

// Secondary and tertiary text: the text colour, fainter.
void tint(QWidget* w, double alpha)
{
    QPalette p = w->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor c = p.color(group, QPalette::WindowText);
        c.setAlphaF(float(alpha * c.alphaF()));
        p.setColor(group, QPalette::WindowText, c);
    }
    w->setPalette(p);
}

QLabel* rowLabel(QWidget* owner, const QString& text)
{
    auto* label = new QLabel(text, owner);
    label->setFont(systemFont(owner, 11.5));
    label->setFixedWidth(labelWidth);
    // Longer translations take a second line rather than run into the control.
    label->setWordWrap(true);
    return label;
}

QLabel* hint(QWidget* owner, const QString& text)
{
    auto* label = new QLabel(text, owner);
    label->setFont(systemFont(owner, 10.5));
    label->setWordWrap(true);
    tint(label, 0.45);
    return label;
}

QCheckBox* checkbox(QWidget* owner, const QString& text, const QString& name)
{
    auto* box = new QCheckBox(text, owner);
    box->setFont(systemFont(owner, 11.5));
    box->setObjectName(name);
    return box;
}

QComboBox* picker(QWidget* owner, const QStringList& items, int width, const QString& name)
{
    auto* combo = new QComboBox(owner);
    combo->setFont(systemFont(owner, 11.5));
    combo->addItems(items);
    combo->setFixedSize(width, controlHeight);
    combo->setObjectName(name);
    return combo;
}

QLineEdit* field(QWidget* owner, const QString& name)
{
    auto* edit = new QLineEdit(owner);
    edit->setFont(monospaced(owner, 11.5));
    edit->setFixedHeight(controlHeight);
    edit->setObjectName(name);
    return edit;
}

QFrame* divider(QWidget* owner)
{
    auto* line = new QFrame(owner);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.12f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

// An exclusive row of buttons that reads as one segmented control; segments share the
// width equally and widen together when a title needs it.
QButtonGroup* segmented(QWidget* owner, QHBoxLayout* row, const QStringList& titles, const QStringList& names)
{
    auto* box = new QWidget(owner);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    const QFont font = systemFont(owner, 11.5);
    int widest = 0;
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i], box);
        button->setCheckable(true);
        button->setFont(font);
        button->setFixedHeight(controlHeight);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setObjectName(names[i]);
        button->setFocusPolicy(Qt::TabFocus);
        const bool first = i == 0;
        const bool last = i == titles.size() - 1;
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid palette(mid); background: palette(base); padding: 0 8px;"
            " border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
            " border-top-right-radius: %2px; border-bottom-right-radius: %2px; %3 }"
            "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); }")
                                  .arg(first ? 5 : 0)
                                  .arg(last ? 5 : 0)
                                  .arg(first ? QString() : QStringLiteral("border-left: none;")));
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(titles[i]) + 20);
        group->addButton(button, i);
        layout->addWidget(button, 1);
    }
    box->setFixedSize(std::max(segmentedWidth, widest * int(titles.size())), controlHeight);
    row->addWidget(box);
    return group;
}

QHBoxLayout* newRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(itemSpacing);
    row->setContentsMargins(0, 0, 0, 0);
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
    outer->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    outer->addLayout(column);

    // 1: the side. The segment titles are the layout names, shown as written.
    QHBoxLayout* row = newRow(column);
    row->addWidget(rowLabel(this, L(QStringLiteral("编号位置"))));
    m_side = segmented(this, row, {QStringLiteral("右编号"), QStringLiteral("左编号")},
                       {QStringLiteral("side.right"), QStringLiteral("side.left")});
    // A wrapping label takes the rest of the row itself; beside a stretch it would wrap early.
    row->addWidget(hint(this, L(QStringLiteral("左右各一套，切过去分别设置"))), 1);
    connect(m_side, &QButtonGroup::idClicked, this,
            [this](int id) { m_editor.setSide(id == 1 ? NumberSide::left : NumberSide::right); });

    // 2: simple or advanced form.
    row = newRow(column);
    row->addWidget(rowLabel(this, L(QStringLiteral("格式"))));
    m_mode = segmented(this, row, {L(QStringLiteral("简单格式")), L(QStringLiteral("高级格式"))},
                       {QStringLiteral("mode.simple"), QStringLiteral("mode.advanced")});
    row->addStretch(1);
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) { setAdvancedMode(id == 1); });

    column->addWidget(divider(this));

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

    column->addWidget(divider(this));

    // 12: the preview, on one baseline with its label.
    row = newRow(column);
    auto* previewLabel = new QLabel(L(QStringLiteral("预览")), this);
    previewLabel->setFont(systemFont(this, 11.5));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFont(serif(this, 18, QFont::DemiBold));
    previewLabel->setContentsMargins(
        0, 0, 0, std::max(0, QFontMetrics(m_preview->font()).descent() - QFontMetrics(previewLabel->font()).descent()));
    row->addWidget(previewLabel, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(m_preview, 0, Qt::AlignBottom);

    // 13: where the number stands.
    m_placement = new QLabel(this);
    m_placement->setObjectName(QStringLiteral("placement"));
    m_placement->setFont(monospaced(this, 10.5));
    tint(m_placement, 0.6);
    column->addWidget(m_placement);

    outer->addStretch(1);
    outer->addSpacing(rowSpacing);

    // 15: the buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(itemSpacing);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L(QStringLiteral("取消")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFont(systemFont(this, 11.5));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(L(QStringLiteral("确定")), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setFont(systemFont(this, 11.5, QFont::DemiBold));
    ok->setDefault(true);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                                     " border: none; border-radius: 5px; padding: 3px 14px; }"
                                     "QPushButton:pressed { background: palette(dark); }"));
    for (QPushButton* b : {cancel, ok})
        b->setMinimumWidth(72);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    // Return commits from anywhere in the panel, a text field included.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, ok, &QPushButton::click);
    }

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
    const int gaps = column->count() - 1;
    const int natural = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
    const int rows = natural - gaps * rowSpacing;
    const int room = panelHeight - 2 * margin - rowSpacing - buttons->sizeHint().height() - rows;
    column->setSpacing(std::clamp(room / std::max(1, gaps), minimumRowSpacing, rowSpacing));
}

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

NumberingFormat NumberingFormatView::format() const
{
    return m_editor.active();
}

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
    return m_editor.side() == NumberSide::right ? formula + gap + preview() : preview() + gap + formula;
}

void NumberingFormatView::refresh()
{
    const NumberingFormat f = format();
    const bool simple = f.simple;

    {
        const QSignalBlocker blockSide(m_side);
        m_side->button(m_editor.side() == NumberSide::left ? 1 : 0)->setChecked(true);
        const QSignalBlocker blockMode(m_mode);
        m_mode->button(simple ? 0 : 1)->setChecked(true);
    }

    for (const StyleRow& row : std::as_const(m_styleRows)) {
        const QSignalBlocker blockOn(row.on);
        const QSignalBlocker blockStyle(row.style);
        row.on->setChecked(f.*row.has);
        row.style->setCurrentIndex(int(NumberStyles::allCases().indexOf(f.*row.which)));
        row.on->setEnabled(simple);
        row.style->setEnabled(simple && f.*row.has);
    }

    {
        const QSignalBlocker blockOn(m_bracketOn);
        const QSignalBlocker blockKind(m_bracket);
        m_bracketOn->setChecked(f.bracket > 0);
        m_bracket->setCurrentIndex(f.bracket >= 1 && f.bracket <= 3 ? f.bracket - 1 : -1);
        m_bracketOn->setEnabled(simple);
        m_bracket->setEnabled(simple && f.bracket > 0);
    }

    {
        const QSignalBlocker blockOn(m_separatorOn);
        m_separatorOn->setChecked(!f.separator.isEmpty());
        m_separatorOn->setEnabled(simple);
        // Set only when it differs, so the caret stays where the user types.
        if (m_separator->text() != f.separator)
            m_separator->setText(f.separator);
        m_separator->setEnabled(simple && !f.separator.isEmpty());
        m_separatorHint->setEnabled(simple);
    }

    if (m_advanced->text() != f.advanced)
        m_advanced->setText(f.advanced);
    m_advanced->setEnabled(!simple);

    m_preview->setText(preview());
    m_placement->setText(placement());
}
