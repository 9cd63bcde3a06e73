/*
 * Shows a catalogue of symbols as clickable cells, either one group or the hits of a search over
 * all groups, and hands the clicked symbol's LaTeX to the editor controller. The chosen group and
 * the search text decide both the look of the chips and the cells, so a change of either ends in
 * refreshing the two together. Whether the bar shows belongs to the model: the close button and
 * Escape only change the model, and the bar follows its signal. An event filter handles keys for
 * the cells and treats the grid as one Tab stop with arrow movement inside it.
 */
#include "editor/FormulaPaletteBar.h"

#include "core/TextMatch.h"
#include "editor/FormulaEditorController.h"
#include "editor/SymbolCell.h"
#include "editor/SymbolStrip.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/FlowLayout.h"
#include "ui/SearchField.h"
#include "ui/ShortcutText.h"
#include "ui/Style.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int searchWidth = 158;
constexpr qreal searchPoints = 11;
constexpr int emptyHeight = 84;

// An empty catalogue yields an empty id, for which items() finds no group to show.
QString firstGroupID()
{
    return FormulaCatalog::groups().isEmpty() ? QString() : FormulaCatalog::groups().first().id;
}

} // namespace

// A search looks through every group and ignores groupID; hits keep the catalogue's order, and a
// symbol listed in two groups appears twice. Names and LaTeX match on any part in any case, so
// FRAC finds \frac, while the glyph must equal the query exactly. A query of blanks alone counts
// as no search, and an unknown id gives an empty list.
QList<FormulaSymbol> FormulaPaletteBar::items(const QString& query, const QString& groupID)
{
    const QString q = TextMatch::trimmedBlanks(query);
    QList<FormulaSymbol> found;
    if (!q.isEmpty()) {
        for (const FormulaGroup& group : FormulaCatalog::groups()) {
            for (const FormulaSymbol& symbol : group.items) {
                if (symbol.name.contains(q, Qt::CaseInsensitive) || symbol.displayName().contains(q, Qt::CaseInsensitive)
                    || symbol.latex.contains(q, Qt::CaseInsensitive) || symbol.glyph == q)
                    found.append(symbol);
            }
        }
        return found;
    }
    for (const FormulaGroup& group : FormulaCatalog::groups()) {
        if (group.id == groupID)
            return group.items;
    }
    return found;
}

FormulaPaletteBar::FormulaPaletteBar(AppModel& model, FormulaEditorController& editor, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(&editor)
    , m_groupID(firstGroupID())
{
    setObjectName(QStringLiteral("formulaPaletteBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Header: the group chips, the search field and the close button. Chips that do not
    // fit on one row (the English titles) go on to a second one: every group stays in view.
    m_chipsArea = new QWidget(this);
    m_chipsArea->setObjectName(QStringLiteral("paletteChips"));
    m_chipsFlow = new FlowLayout(m_chipsArea, 4, 4);
    // Chips are made in catalogue order; retranslate() and isChipSelected() rely on chip i
    // standing for group i.
    for (const FormulaGroup& group : FormulaCatalog::groups()) {
        auto* chip = new ActionButton(ActionButton::Look::plain, m_chipsArea);
        chip->setPadding(QMargins(7, 3, 7, 3));
        const QString id = group.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { chooseGroup(id); });
        m_chipsFlow->addWidget(chip);
        m_chips.append(chip);
    }
    // As many rows as its width needs; the bar keeps a fixed height for that width.
    m_chipsArea->installEventFilter(this);

    m_search = new SearchField(this);
    m_search->setObjectName(QStringLiteral("paletteSearch"));
    SearchField::Metrics metrics;
    metrics.fontPoints = searchPoints;
    metrics.iconPoints = 10;
    metrics.clearPoints = 9.5;
    metrics.spacing = 5;
    metrics.insets = QMargins(6, 4, 6, 4);
    metrics.cornerRadius = 5;
    m_search->setMetrics(metrics);
    // Typing, setQuery() and clear() all come through here, so code that changes the text needs no
    // rebuild of its own.
    connect(m_search, &SearchField::textChanged, this, [this] {
        refreshChips();
        rebuildCells();
    });
    m_search->lineEdit()->installEventFilter(this);

    m_close = new ActionButton(ActionButton::Look::plain, this);
    m_close->setObjectName(QStringLiteral("paletteClose"));
    m_close->setSymbol(QStringLiteral("xmark"), 9, Style::Weight::medium);
    m_close->setContentColor(Style::textSecondary());
    m_close->setFixedSize(16, 16);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_model.setShowFormulaPalette(false); });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 7, 10, 2);
    header->setSpacing(6);
    header->addWidget(m_chipsArea, 1);
    header->addSpacing(8);
    // Beside the first row of chips, however many rows they take.
    auto* tools = new QHBoxLayout;
    tools->setSpacing(header->spacing());
    tools->addWidget(m_search);
    tools->addWidget(m_close);
    header->addLayout(tools);
    header->setAlignment(tools, Qt::AlignTop);

    // Content: two rows of cells that the wheel moves sideways, or the no-match text.
    m_grid = new SymbolStrip(this);
    m_grid->setObjectName(QStringLiteral("paletteGrid"));
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("paletteEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(emptyHeight);
    Style::setFont(m_empty, 11);
    Style::setTextColor(m_empty, Style::textTertiary());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0); // under the hairline
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_grid);
    layout->addWidget(m_empty);

    connect(&model, &AppModel::showFormulaPaletteChanged, this, &FormulaPaletteBar::presentedChanged);
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &FormulaPaletteBar::retranslate);
    retranslate();
    // Taken from the model at the start, so a palette that is already open is not treated as a
    // fresh showing at the next signal.
    m_presented = model.showFormulaPalette();
    setVisible(m_presented);
}

QString FormulaPaletteBar::query() const
{
    return m_search->text();
}

void FormulaPaletteBar::setQuery(const QString& query)
{
    m_search->setText(query);
}

void FormulaPaletteBar::chooseGroup(const QString& groupID)
{
    // The group is stored before the search is cleared, because clearing triggers the rebuild that
    // reads it. With no search to clear, no signal comes and the rebuild is done directly.
    m_groupID = groupID;
    if (!m_search->text().isEmpty()) {
        m_search->clear(); // rebuilds
        return;
    }
    refreshChips();
    rebuildCells();
}

bool FormulaPaletteBar::isChipSelected(int index) const
{
    // No chip is lit while the field holds text, since hits come from all groups. The bounds are
    // checked before the index is used.
    return index >= 0 && index < FormulaCatalog::groups().size()
        && FormulaCatalog::groups()[index].id == m_groupID && m_search->text().isEmpty();
}

void FormulaPaletteBar::presentedChanged()
{
    // The reset below runs only on the change from hidden to shown, so a repeated signal does not
    // wipe a search in progress.
    const bool shown = m_model.showFormulaPalette();
    if (shown && !m_presented) {
        // Each showing starts afresh: no search, the first group.
        m_groupID = firstGroupID();
        // Without the blocker, clearing a search would rebuild everything through textChanged, and
        // the lines below would then do it a second time.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        refreshChips();
        rebuildCells();
    }
    m_presented = shown;
    setVisible(shown);
}

void FormulaPaletteBar::retranslate()
{
    m_search->setPlaceholderText(L(QStringLiteral("搜符号或命令")));
    m_search->setClearText(L(QStringLiteral("清除搜索")));
    // Wide enough for its placeholder in every language, with room for the clear button.
    const int placeholder = QFontMetrics(Style::font(searchPoints)).horizontalAdvance(m_search->lineEdit()->placeholderText());
    // The added parts come to 54, so the minimum of 158 holds for placeholders up to 104 wide; one
    // of 120 gives a field of 174.
    m_search->setFixedWidth(std::max(searchWidth, placeholder + 6 + 12 + 5 + 5 + 12 + 6 + 8));
    m_close->setToolTip(ShortcutText::native(L(QStringLiteral("收起符号条（⌘⌥E）"))));
    m_empty->setText(L(QStringLiteral("没有匹配的符号")));
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(FormulaCatalog::groups()[i].displayTitle());
    // Done before the measuring below, since a chip's height depends on the font set here.
    refreshChips();
    rebuildCells();
    // The first row of chips, the search field and the close button share one centre line.
    const int chip = m_chips.isEmpty() ? 0 : m_chips.first()->sizeHint().height();
    const int row = std::max(m_search->sizeHint().height(), chip);
    // With chips 20 high and a field of 26, the first row starts 3 lower; where the chip is the
    // taller one, the offset is 0.
    m_chipsFlow->setContentsMargins(0, (row - chip) / 2, 0, 0);
    fitChips();
}

void FormulaPaletteBar::fitChips()
{
    // The result depends on the current width, so a resize calls this again. Only the height is
    // set here, so the resize it causes finds the same width and the chain ends.
    m_chipsArea->setFixedHeight(m_chipsFlow->heightForWidth(m_chipsArea->width()));
}

void FormulaPaletteBar::refreshChips()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = isChipSelected(i);
        ActionButton* chip = m_chips[i];
        // The font comes before the corner radius, which is half the height the chip wants in that
        // font: 20 high gives a radius of 10.
        chip->setFontPoints(10.5, selected ? Style::Weight::semibold : Style::Weight::regular);
        chip->setContentColor(selected ? Style::accent() : Style::textSecondary());
        chip->setFill(selected ? Style::accent(0.16) : Style::primary(0.05));
        chip->setCornerRadius(chip->sizeHint().height() / 2.0); // a capsule
    }
    // A bolder chosen chip may move the row's break.
    fitChips();
}

void FormulaPaletteBar::rebuildCells()
{
    // The cells and the focus are both looked up before setCells() swaps the old cells out;
    // afterwards the grid could no longer tell that it had the keys.
    const QList<FormulaSymbol> shown = items(m_search->text(), m_groupID);
    // A cell that had the keys goes with the old cells: they stay in the grid.
    const bool hadKeys = m_grid->isAncestorOf(QApplication::focusWidget());
    QList<SymbolCell*> cells;
    for (const FormulaSymbol& symbol : shown) {
        auto* cell = new SymbolCell(symbol, m_grid);
        const QString snippet = symbol.latex;
        const int index = int(cells.size());
        // The index stays right for as long as the cell is in use, because cells are replaced all
        // together. A click makes the cell the Tab stop without focusing it, as insert() gives the
        // keyboard back to the editor.
        connect(cell, &QAbstractButton::clicked, this, [this, snippet, index] {
            setCurrentCell(index, false);
            if (m_editor)
                m_editor->insert(snippet);
        });
        cell->installEventFilter(this);
        cells.append(cell);
    }
    // Consecutive pairs form the columns, top cell first.
    m_grid->setCells(cells);
    m_cells = cells;
    m_grid->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    // Needs m_cells to hold the new cells already. A rebuild goes back to the first cell, and
    // focus moves there only if the grid had it before.
    setCurrentCell(0, hadKeys);
}

QList<QWidget*> FormulaPaletteBar::tabStops() const
{
    QList<QWidget*> stops;
    for (ActionButton* chip : m_chips)
        stops << chip;
    stops << m_search->lineEdit() << m_search->clearButton() << m_close;
    // After a search without hits m_current keeps its old value, and this check keeps it from
    // indexing an empty list. The cell listed here is good only until the next rebuild or move, so
    // the list has to be asked for again then.
    if (m_current < m_cells.size())
        stops << m_cells[m_current];
    return stops;
}

QWidget* FormulaPaletteBar::keyboardEntry() const
{
    return m_search->lineEdit();
}

void FormulaPaletteBar::setCurrentCell(int index, bool focus)
{
    if (m_cells.isEmpty())
        return;
    m_current = std::clamp(index, 0, int(m_cells.size()) - 1);
    // One stop for the whole grid: only the current cell takes Tab.
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setFocusPolicy(i == m_current ? Qt::TabFocus : Qt::NoFocus);
    SymbolCell* cell = m_cells[m_current];
    // A rebuild makes new widgets, so the current one is put back into the Tab order right after
    // the close button.
    QWidget::setTabOrder(m_close, cell);
    if (!focus)
        return;
    // Two cells make a column, so cell 5 is in column 2, counted from 0.
    m_grid->revealColumn(m_current / 2);
    cell->setFocus(Qt::TabFocusReason);
}

// An even index is a top cell and the odd one after it the cell below. True means the key is used
// up, even where the target is the same cell, so an arrow at the edge of the grid does not travel
// on to other widgets.
bool FormulaPaletteBar::cellKeyPressed(int index, const QKeyEvent& key)
{
    // The keypad flag is ignored because arrow keys carry it on macOS, as does the keypad's Enter.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int count = int(m_cells.size());
    const bool top = index % 2 == 0;
    int target = index;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Holding the key down inserts once; the repeats are swallowed.
        if (!key.isAutoRepeat())
            m_cells[index]->click();
        return true;
    // With 7 cells, Right from 5 aims at 7, which does not exist, and settles on 6, the lone top
    // cell of the last column. From 6 there is nowhere further to go and the focus stays.
    case Qt::Key_Right:
        // Into the next column on the same row; its single top cell from the bottom row.
        if (index + 2 < count)
            target = index + 2;
        else if (!top && index + 1 < count)
            target = index + 1;
        break;
    case Qt::Key_Left:
        target = index >= 2 ? index - 2 : index;
        break;
    case Qt::Key_Down:
        target = top && index + 1 < count ? index + 1 : index;
        break;
    case Qt::Key_Up:
        // Leaves m_current alone, so Down in the search field comes back to this same cell.
        if (top) {
            m_search->lineEdit()->setFocus(Qt::TabFocusReason);
            return true;
        }
        target = index - 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    default:
        return false;
    }
    setCurrentCell(target, true);
    return true;
}

void FormulaPaletteBar::keyPressEvent(QKeyEvent* event)
{
    // Returning without the base class keeps Escape from going on to the parent widget; other keys
    // take that way.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The window gives the keys back to the editor as the bar goes.
        m_model.setShowFormulaPalette(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormulaPaletteBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Style::primary(0.03));
    // One pixel along the top, drawn over the ground; the layout's top margin of 1 keeps the
    // header off it.
    painter.fillRect(QRect(0, 0, width(), 1), Style::primary(0.06));
}

bool FormulaPaletteBar::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the chip area handle its own resize as well.
    if (watched == m_chipsArea && event->type() == QEvent::Resize) {
        fitChips();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_search->lineEdit()) {
            // Down leaves the field only when there are cells to go to; other keys stay with the
            // line edit.
            if (key->key() != Qt::Key_Down || m_cells.isEmpty())
                return false;
            setCurrentCell(m_current, true);
            return true;
        }
        // A cell that is no longer in m_cells has no index to move from, so its keys are not
        // handled here.
        if (auto* cell = qobject_cast<SymbolCell*>(watched); cell && m_cells.contains(cell))
            return cellKeyPressed(int(m_cells.indexOf(cell)), *key);
    }
    return QWidget::eventFilter(watched, event);
}
