#include "editor/FormulaPaletteBar.h"

#include "core/TextMatch.h"
#include "editor/FormulaEditorController.h"
#include "editor/SymbolCell.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/FlowLayout.h"
#include "ui/SearchField.h"
#include "ui/ShortcutText.h"
#include "ui/Style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int searchWidth = 158;
constexpr qreal searchPoints = 11;
constexpr int gridHeight = 80;
constexpr int emptyHeight = 84;

QString firstGroupID()
{
    return FormulaCatalog::groups().isEmpty() ? QString() : FormulaCatalog::groups().first().id;
}

// A soft edge where a strip runs on beyond its area, left or right, in the bar's ground.
class EdgeFade : public QWidget
{
public:
    static constexpr int width = 18;

    EdgeFade(QScrollArea* area, Qt::Edge edge)
        : QWidget(area), m_area(area), m_edge(edge)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QScrollBar* bar = area->horizontalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &EdgeFade::follow);
        connect(bar, &QScrollBar::rangeChanged, this, &EdgeFade::follow);
        area->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            follow();
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        // The bar's ground: its window colour with the primary tint over it.
        const QColor window = parentWidget()->parentWidget()->palette().color(QPalette::Window);
        const QColor ground = QColor::fromRgbF(window.redF() * 0.97f, window.greenF() * 0.97f, window.blueF() * 0.97f);
        QColor clear = ground;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, QWidget::width(), 0);
        gradient.setColorAt(0, m_edge == Qt::RightEdge ? clear : ground);
        gradient.setColorAt(1, m_edge == Qt::RightEdge ? ground : clear);
        QPainter(this).fillRect(rect(), gradient);
    }

private:
    void follow()
    {
        const QScrollBar* bar = m_area->horizontalScrollBar();
        const QRect view = m_area->viewport()->geometry();
        setGeometry(m_edge == Qt::RightEdge ? view.right() - width + 1 : view.left(), view.top(), width, view.height());
        setVisible(m_edge == Qt::RightEdge ? bar->value() < bar->maximum() : bar->value() > bar->minimum());
        raise();
    }

    QScrollArea* m_area;
    Qt::Edge m_edge;
};

// A scroll area that scrolls sideways without scroll bars, over the bar's own ground.
QScrollArea* sidewaysArea(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    new EdgeFade(area, Qt::LeftEdge);
    new EdgeFade(area, Qt::RightEdge);
    return area;
}

void setSidewaysContent(QScrollArea* area, QWidget* content)
{
    area->setWidget(content); // deletes what was there
    content->setAutoFillBackground(false);
}

} // namespace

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
    for (const FormulaGroup& group : FormulaCatalog::groups()) {
        auto* chip = new ActionButton(ActionButton::Look::plain, m_chipsArea);
        chip->setPadding(QMargins(7, 3, 7, 3));
        chip->setFocusPolicy(Qt::NoFocus);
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
    connect(m_search, &SearchField::textChanged, this, [this] {
        refreshChips();
        rebuildCells();
    });

    m_close = new ActionButton(ActionButton::Look::plain, this);
    m_close->setObjectName(QStringLiteral("paletteClose"));
    m_close->setSymbol(QStringLiteral("xmark"), 9, Style::Weight::medium);
    m_close->setContentColor(Style::textSecondary());
    m_close->setFixedSize(16, 16);
    m_close->setFocusPolicy(Qt::NoFocus);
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

    // Content: two rows of cells scrolling sideways, or the no-match text.
    m_grid = sidewaysArea(this);
    m_grid->setObjectName(QStringLiteral("paletteGrid"));
    m_grid->setFixedHeight(gridHeight);
    m_grid->viewport()->installEventFilter(this);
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
    return index >= 0 && index < FormulaCatalog::groups().size()
        && FormulaCatalog::groups()[index].id == m_groupID && m_search->text().isEmpty();
}

void FormulaPaletteBar::presentedChanged()
{
    const bool shown = m_model.showFormulaPalette();
    if (shown && !m_presented) {
        // Each showing starts afresh: no search, the first group.
        m_groupID = firstGroupID();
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
    // Wide enough for its placeholder in every language, with room for the clear button.
    const int placeholder = QFontMetrics(Style::font(searchPoints)).horizontalAdvance(m_search->lineEdit()->placeholderText());
    m_search->setFixedWidth(std::max(searchWidth, placeholder + 6 + 12 + 5 + 5 + 12 + 6 + 8));
    m_close->setToolTip(ShortcutText::native(L(QStringLiteral("收起符号条（⌘⌥E）"))));
    m_empty->setText(L(QStringLiteral("没有匹配的符号")));
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(FormulaCatalog::groups()[i].displayTitle());
    refreshChips();
    rebuildCells();
    // The first row of chips, the search field and the close button share one centre line.
    const int chip = m_chips.isEmpty() ? 0 : m_chips.first()->sizeHint().height();
    const int row = std::max(m_search->sizeHint().height(), chip);
    m_chipsFlow->setContentsMargins(0, (row - chip) / 2, 0, 0);
    fitChips();
}

void FormulaPaletteBar::fitChips()
{
    m_chipsArea->setFixedHeight(m_chipsFlow->heightForWidth(m_chipsArea->width()));
}

void FormulaPaletteBar::refreshChips()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = isChipSelected(i);
        ActionButton* chip = m_chips[i];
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
    const QList<FormulaSymbol> shown = items(m_search->text(), m_groupID);
    m_cells.clear();
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(10, 4, 10, 4);
    columns->setSpacing(4);
    // Consecutive pairs form the columns, top cell first.
    for (qsizetype i = 0; i < shown.size(); i += 2) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        QList<SymbolCell*> pair;
        for (qsizetype j = i; j < std::min(i + 2, shown.size()); ++j) {
            auto* cell = new SymbolCell(shown[j], content);
            const QString snippet = shown[j].latex;
            connect(cell, &QAbstractButton::clicked, this, [this, snippet] {
                if (m_editor)
                    m_editor->insert(snippet);
            });
            column->addWidget(cell);
            m_cells.append(cell);
            pair.append(cell);
        }
        // A column as wide as its wider cell, both cells alike: the grid stays a grid.
        int widest = 0;
        for (const SymbolCell* cell : pair)
            widest = std::max(widest, cell->width());
        for (SymbolCell* cell : pair)
            cell->widenTo(widest);
        columns->addLayout(column);
    }
    columns->addStretch(1);
    setSidewaysContent(m_grid, content);
    m_grid->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
}

void FormulaPaletteBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Style::primary(0.03));
    painter.fillRect(QRect(0, 0, width(), 1), Style::primary(0.06));
}

bool FormulaPaletteBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_chipsArea && event->type() == QEvent::Resize) {
        fitChips();
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        // The strips scroll sideways: a vertical wheel turns into horizontal movement.
        if (auto* area = qobject_cast<QScrollArea*>(static_cast<QWidget*>(watched)->parentWidget())) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
            const int step = delta.x() != 0 ? delta.x() : delta.y();
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - step);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
