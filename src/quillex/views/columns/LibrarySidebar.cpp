/*
 * Builds the library column and keeps its list in step with the chosen stage, the search text and
 * the interface language. Changes of stage, query or language end in rebuild(), which refills the
 * model from m_stage and the search field and then refreshes the count. Clicks and the insert keys
 * meet in insertRow(), which hands the LaTeX to the callback and reports in the status line.
 * Pointer positions come from the list's hover tracker and go to the model as a formula id, which
 * the delegate reads back as a role when painting. The constructor creates the widgets first and
 * leaves their texts to retranslate().
 */
#include "views/columns/LibrarySidebar.h"

#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"
#include "views/columns/BrandLogo.h"
#include "views/columns/LibraryListModel.h"
#include "views/columns/LibraryRowDelegate.h"
#include "views/columns/SidebarParts.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

// The model is held by reference and must outlive the column. Widgets and layouts are owned
// through their Qt parents, so the raw member pointers need no deletion.
LibrarySidebar::LibrarySidebar(AppModel& model, Insert insert, QWidget* parent)
    : QWidget(parent), m_app(model), m_insert(std::move(insert))
{
    setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Brand block.
    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(14, 34, 14, 14);
    brand->setSpacing(9);
    brand->addWidget(new BrandLogo(this));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    QLabel* name = Style::label(13, Style::textPrimary(), this, Style::Weight::semibold);
    name->setText(QStringLiteral("Quillex"));
    names->addWidget(name);
    m_tagline = Style::label(10, Style::textSecondary(), this);
    names->addWidget(m_tagline);
    brand->addLayout(names);
    brand->addStretch(1);
    column->addLayout(brand);

    // Header: the stage's caption beside the title, or under it where it does not fit there.
    m_header = new QGridLayout;
    m_header->setContentsMargins(14, 0, 14, 8);
    m_header->setHorizontalSpacing(6);
    m_header->setVerticalSpacing(2);
    m_header->addWidget(new SymbolView(QStringLiteral("books.vertical"), 10.5, Style::textSecondary(), this), 0, 0);
    m_title = Style::label(11, Style::textSecondary(), this, Style::Weight::semibold);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    // Fixed keeps the title at its size hint, the width showCaption() subtracts when it works out
    // the room beside it.
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_header->addWidget(m_title, 0, 1);
    // Not placed in the grid yet: showCaption() chooses the cell once the texts are known.
    m_caption = Style::label(9, Style::textTertiary(), this);
    m_caption->setObjectName(QStringLiteral("libraryCaption"));
    m_caption->setWordWrap(true);
    // The empty third column takes the spare width, which keeps symbol and title together at the
    // left.
    m_header->setColumnStretch(2, 1);
    column->addLayout(m_header);

    // Stage picker.
    m_stages = new SegmentedControl(this);
    m_stages->setObjectName(QStringLiteral("libraryStages"));
    m_stages->setControlSize(SegmentedControl::Size::small);
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(12, 0, 12, 8);
    picker->addWidget(m_stages);
    column->addLayout(picker);

    // Search.
    m_search = SidebarParts::addSearchField(column, QString());
    m_search->setObjectName(QStringLiteral("librarySearch"));

    // List.
    m_model = new LibraryListModel(this);
    m_delegate = new LibraryRowDelegate(this);
    // The delegate takes off its own insets, so it is given the full column width.
    m_delegate->setListWidth(columnWidth);
    // The hover callback uses m_list, which is set only when makeList() returns. That works
    // because makeList() stores the callback without calling it.
    m_list = SidebarParts::makeList(m_model, m_delegate, [this](std::optional<QPoint> at) { updateHover(at); }, this);
    m_list->setObjectName(QStringLiteral("libraryList"));
    m_list->installEventFilter(this);
    // Tab should land on something that can be inserted, so the start is the first formula: row 1
    // when a header sits at row 0. With no formula, -1 names no row and leaves the choice to the
    // list.
    SidebarParts::keepCurrentRowWhileFocused(m_list, [this] {
        const QList<LibraryEntry>& entries = m_model->currentEntries();
        for (qsizetype row = 0; row < entries.size(); ++row) {
            if (entries[row].kind == LibraryEntry::Kind::formula)
                return int(row);
        }
        return -1;
    });
    column->addWidget(m_list, 1);

    auto* divider = new Divider(Qt::Horizontal, this);
    divider->setOpacity(0.5);
    column->addWidget(divider);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 9, 14, 9);
    footer->setSpacing(4);
    footer->addWidget(new SymbolView(QStringLiteral("cursorarrow.rays"), 9, Style::textTertiary(), this));
    m_hint = new ElidedLabel(this);
    m_hint->setFont(Style::font(10));
    m_hint->setTextColor(Style::textTertiary());
    m_hint->setElideMode(Qt::ElideRight);
    // Beside the count the English hint is a little too wide: it shrinks before it is cut.
    m_hint->setMinimumScale(0.8);
    footer->addWidget(m_hint, 1);
    m_count = Style::label(10, Style::textSecondary(), this, Style::Weight::medium);
    m_count->setObjectName(QStringLiteral("libraryCount"));
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    footer->addWidget(m_count);
    column->addLayout(footer);

    connect(m_stages, &SegmentedControl::activated, this, [this](int index) {
        const QList<FormulaStage> stages = FormulaStages::allCases();
        if (index >= 0 && index < stages.size())
            setStage(stages.at(index));
    });
    connect(m_search, &SearchField::textChanged, this, &LibrarySidebar::rebuild);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            insertRow(index.row());
    });
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &LibrarySidebar::retranslate);

    // Has to come last: it writes to the widgets made above, places the caption and fills the list
    // for the first time.
    retranslate();
}

QString LibrarySidebar::query() const
{
    return m_search->text();
}

// Does not refill the list itself; that follows from the field's textChanged, connected to
// rebuild() in the constructor.
void LibrarySidebar::setQuery(const QString& query)
{
    m_search->setText(query);
}

std::optional<QString> LibrarySidebar::hoveredFormulaID() const
{
    return m_model->hoveredID();
}

QString LibrarySidebar::countText() const
{
    return m_count->text();
}

// Serves both the picker's own signal and calls from outside, so the picker is brought in line
// before the early return. Setting the stage already shown skips the refill.
void LibrarySidebar::setStage(FormulaStage stage)
{
    m_stages->setCurrentIndex(int(FormulaStages::allCases().indexOf(stage)));
    m_stages->setAccessibleDescription(FormulaStages::shortTitle(stage));
    if (m_stage == stage)
        return;
    // Stored before the two calls below, since both read m_stage.
    m_stage = stage;
    showCaption();
    rebuild();
}

void LibrarySidebar::showCaption()
{
    // Wrapped, a line breaks only after a separator, never inside a topic ("Analytic
    // Geometry"): every other blank is a no-break one, and the dot binds to the topic before it.
    const QString separator = QStringLiteral(" · ");
    QStringList topics = FormulaStages::caption(m_stage).split(separator);
    for (QString& topic : topics)
        topic.replace(QLatin1Char(' '), QChar(0x00A0));
    // "Analytic Geometry · Sets" keeps one ordinary blank, the one after the dot, so a second line
    // starts with "Sets" and never with the dot.
    m_caption->setText(topics.join(QChar(0x00A0) + QStringLiteral("· ")));
    // The column's width is fixed: what is left beside the symbol and the title decides.
    const QMargins margins = m_header->contentsMargins();
    const int symbol = m_header->itemAtPosition(0, 0)->sizeHint().width();
    const int spacing = m_header->horizontalSpacing();
    // The two spacings are the gaps between the three grid columns. With a symbol 12 wide and a
    // title 50 wide, 232 - 14 - 14 - 12 - 50 - 12 leaves 130, and a caption up to 130 stays beside
    // the title.
    const int room = columnWidth - margins.left() - margins.right() - symbol - m_title->sizeHint().width() - 2 * spacing;
    const bool beside = QFontMetrics(m_caption->font()).horizontalAdvance(m_caption->text()) <= room;
    // Taken out before it is added again, or the grid would hold the caption twice after a change
    // of stage or language. On the first call there is nothing to remove.
    m_header->removeWidget(m_caption);
    if (beside)
        m_header->addWidget(m_caption, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    else
        m_header->addWidget(m_caption, 1, 1, 1, 2);
    m_caption->setAlignment(beside ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop);
}

QList<QWidget*> LibrarySidebar::tabStops() const
{
    return {m_stages, m_search->lineEdit(), m_search->clearButton(), m_list};
}

bool LibrarySidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool insertKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    // Enter on the keypad carries KeypadModifier, which is therefore masked out. With another
    // modifier, or no current row, the key goes on to the list.
    if (!insertKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_list->currentIndex().isValid())
        return false;
    // Holding the key down inserts once; the repeats are still swallowed so that the list does not
    // act on them.
    if (!key->isAutoRepeat())
        insertRow(m_list->currentIndex().row());
    return true;
}

void LibrarySidebar::retranslate()
{
    m_tagline->setText(L(QStringLiteral("截图即 LaTeX")));
    // Set before showCaption(), which measures the title's width in the new language.
    m_title->setText(L(QStringLiteral("常用公式")));
    m_list->setAccessibleName(m_title->text());
    m_stages->setAccessibleName(L(QStringLiteral("学段")));
    m_search->setClearText(L(QStringLiteral("清除搜索")));
    QStringList titles;
    for (FormulaStage stage : FormulaStages::allCases())
        titles.append(FormulaStages::shortTitle(stage));
    m_stages->setSegments(titles);
    // Replacing the segments says nothing about the selection, so the current stage is given
    // again.
    m_stages->setCurrentIndex(int(FormulaStages::allCases().indexOf(m_stage)));
    m_stages->setAccessibleDescription(FormulaStages::shortTitle(m_stage));
    showCaption();
    m_search->setPlaceholderText(L(QStringLiteral("搜公式，如 面积 / 勾股")));
    m_hint->setText(L(QStringLiteral("点一下插到光标处")));
    // Stage and query are kept; the refill also renews the count's wording.
    rebuild();
}

void LibrarySidebar::rebuild()
{
    // The model is refilled first, because the count is read back from it.
    m_model->rebuild(m_stage, m_search->text());
    m_count->setText(L10n::format(QStringLiteral("%ld 条"), m_model->currentCount()));
}

// The row must exist in the model; both callers take it from a valid index. Headers and the
// no-match row do nothing.
void LibrarySidebar::insertRow(int row)
{
    const LibraryEntry& entry = m_model->entry(row);
    if (entry.kind != LibraryEntry::Kind::formula || !entry.formula)
        return;
    // A copy, because entry refers into the model and the callback may lead to a rebuild before
    // the title is used below.
    const LibraryFormula formula = *entry.formula;
    if (m_insert)
        m_insert(formula.latex);
    m_app.setStatusMessage(L10n::format(QStringLiteral("已插入「%@」"), formula.displayTitle()));
}

// Turns a viewport position into the id of the formula under it. No position, a row without a
// formula, or a point in the insets or gaps clears the hover: x = 5 lies inside the left inset of
// 8 and gives none.
void LibrarySidebar::updateHover(std::optional<QPoint> viewportPosition)
{
    std::optional<QString> hovered;
    if (viewportPosition) {
        const QModelIndex index = m_list->indexAt(*viewportPosition);
        if (index.isValid()) {
            const LibraryEntry& entry = m_model->entry(index.row());
            if (entry.formula
                && LibraryRowDelegate::entryRect(m_list->visualRect(index), index).contains(*viewportPosition))
                hovered = entry.formula->id;
        }
    }
    m_model->setHoveredID(hovered);
}
