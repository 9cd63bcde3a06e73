#include "editor/FormulaPaletteBar.h"

#include "editor/EditorStyle.h"
#include "editor/FormulaEditorController.h"
#include "editor/PaintedButton.h"
#include "l10n/L10n.h"
#include "stores/L10nSettings.h"
#include "model/AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int searchWidth = 158;
constexpr int gridHeight = 80;
constexpr int emptyHeight = 84;
constexpr QSize cellSize(50, 34);

// Blanks at both ends: spaces of every kind and tabs.
QString trimmedBlanks(const QString& text)
{
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// A scroll area that scrolls sideways, without scroll bars, also under a plain wheel.
QScrollArea* sidewaysArea(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setBackgroundRole(QPalette::NoRole);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    return area;
}

// The search field's rounded ground.
class SearchGround : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(EditorStyle::primary(this, 0.055));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
};

QString firstGroupID()
{
    return FormulaCatalog::groups().isEmpty() ? QString() : FormulaCatalog::groups().first().id;
}

} // namespace

QList<FormulaSymbol> FormulaPaletteBar::items(const QString& query, const QString& groupID)
{
    const QString q = trimmedBlanks(query);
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
{
    setObjectName(QStringLiteral("formulaPaletteBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_groupID = firstGroupID();

    // Header: the group chips, the search field and the close button.
    auto* chipsArea = m_chipsArea = sidewaysArea(this);
    chipsArea->setObjectName(QStringLiteral("paletteChips"));
    auto* chipsContent = new QWidget(chipsArea);
    auto* chipsRow = new QHBoxLayout(chipsContent);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    chipsRow->setSpacing(4);
    for (const FormulaGroup& group : FormulaCatalog::groups()) {
        auto* chip = new PaintedButton(chipsContent);
        chip->setInsets(QMarginsF(7, 2.5, 7, 2.5));
        const QString id = group.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { chooseGroup(id); });
        chipsRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipsRow->addStretch(1);
    chipsArea->setWidget(chipsContent);
    chipsContent->setAutoFillBackground(false); // the bar's own ground shows through
    chipsArea->viewport()->installEventFilter(this);

    auto* search = new SearchGround(this);
    search->setFixedWidth(searchWidth);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(6, 4, 6, 4);
    searchRow->setSpacing(5);
    auto* magnifier = new PaintedButton(search);
    magnifier->setSymbol(EditorStyle::Symbol::magnifier, 10);
    magnifier->setForeground(EditorStyle::tertiary(this));
    magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchRow->addWidget(magnifier);
    m_search = new QLineEdit(search);
    m_search->setObjectName(QStringLiteral("paletteSearch"));
    m_search->setFrame(false);
    m_search->setFont(EditorStyle::font(this, 11));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(searchPalette);
    searchRow->addWidget(m_search, 1);
    m_clear = new PaintedButton(search);
    m_clear->setObjectName(QStringLiteral("paletteSearchClear"));
    m_clear->setSymbol(EditorStyle::Symbol::xmarkCircle, 9.5);
    m_clear->setForeground(EditorStyle::tertiary(this));
    m_clear->hide();
    searchRow->addWidget(m_clear);
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_clear->setVisible(!m_search->text().isEmpty());
        refreshChips();
        rebuildCells();
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_search->clear(); });

    m_close = new PaintedButton(this);
    m_close->setObjectName(QStringLiteral("paletteClose"));
    m_close->setSymbol(EditorStyle::Symbol::xmark, 9);
    m_close->setForeground(EditorStyle::secondary(this));
    m_close->setCellSize(QSize(16, 16));
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_model.setShowFormulaPalette(false); });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 7, 10, 2);
    header->setSpacing(6);
    header->addWidget(chipsArea, 1);
    header->addSpacing(8);
    header->addWidget(search);
    header->addWidget(m_close);

    // Content: two rows of cells scrolling sideways, or the no-match text.
    m_grid = sidewaysArea(this);
    m_grid->setObjectName(QStringLiteral("paletteGrid"));
    m_grid->setFixedHeight(gridHeight);
    m_grid->viewport()->installEventFilter(this);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("paletteEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(emptyHeight);
    m_empty->setFont(EditorStyle::font(this, 11));
    EditorStyle::setTextColor(m_empty, EditorStyle::tertiary(this));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_grid);
    layout->addWidget(m_empty);

    connect(&model, &AppModel::showFormulaPaletteChanged, this, &FormulaPaletteBar::presentedChanged);
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &FormulaPaletteBar::retranslate);
    retranslate();
    setVisible(model.showFormulaPalette());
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
    if (!m_search->text().isEmpty())
        m_search->clear(); // rebuilds
    else {
        refreshChips();
        rebuildCells();
    }
}

bool FormulaPaletteBar::isChipSelected(int index) const
{
    return index >= 0 && index < FormulaCatalog::groups().size()
        && FormulaCatalog::groups()[index].id == m_groupID && m_search->text().isEmpty();
}

void FormulaPaletteBar::presentedChanged()
{
    const bool shown = m_model.showFormulaPalette();
    if (shown && !isVisible()) {
        // Each showing starts afresh: no search, the first group.
        m_groupID = firstGroupID();
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        m_clear->hide();
        refreshChips();
        rebuildCells();
    }
    setVisible(shown);
}

void FormulaPaletteBar::retranslate()
{
    m_search->setPlaceholderText(L(QStringLiteral("搜符号或命令")));
    // Wide enough for its placeholder in every language, the clear button included.
    const int placeholder = QFontMetrics(m_search->font()).horizontalAdvance(m_search->placeholderText());
    m_search->parentWidget()->setFixedWidth(std::max(searchWidth, placeholder + 6 + 10 + 5 + 5 + 10 + 6 + 8));
    m_close->setToolTip(EditorStyle::nativeShortcuts(L(QStringLiteral("收起符号条（⌘⌥E）"))));
    m_empty->setText(L(QStringLiteral("没有匹配的符号")));
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(FormulaCatalog::groups()[i].displayTitle());
    refreshChips();
    m_chipsArea->setFixedHeight(m_chipsArea->widget()->sizeHint().height());
    rebuildCells();
}

void FormulaPaletteBar::refreshChips()
{
    const QColor accent = EditorStyle::accent(this);
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = isChipSelected(i);
        PaintedButton* chip = m_chips[i];
        chip->setTextFont(EditorStyle::font(this, 10.5, selected ? QFont::DemiBold : QFont::Normal));
        chip->setForeground(selected ? accent : EditorStyle::secondary(this));
        chip->setBackground(selected ? EditorStyle::withOpacity(accent, 0.16) : EditorStyle::primary(this, 0.05),
                            PaintedButton::Shape::capsule);
    }
}

void FormulaPaletteBar::rebuildCells()
{
    const QList<FormulaSymbol> shown = items(m_search->text(), m_groupID);
    m_cells.clear();
    // The old grid goes with its cells; a fresh one is laid out at once.
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(10, 4, 10, 4);
    columns->setSpacing(4);
    const QFont glyphFont = EditorStyle::font(this, 13);
    const QFont nameFont = EditorStyle::font(this, 8);
    for (qsizetype i = 0; i < shown.size(); i += 2) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        for (qsizetype j = i; j < std::min(i + 2, shown.size()); ++j) {
            const FormulaSymbol& symbol = shown[j];
            auto* cell = new PaintedButton(content);
            cell->setArrangement(PaintedButton::Arrangement::column);
            cell->setText(symbol.glyph);
            cell->setTextFont(glyphFont);
            cell->setCaption(symbol.displayName(), nameFont);
            cell->setForeground(EditorStyle::primary(this));
            cell->setCaptionColor(EditorStyle::secondary(this));
            cell->setCellSize(cellSize);
            cell->setInsets(QMarginsF(2, 1, 2, 1));
            cell->setMinimumScale(0.7);
            cell->setBackground(EditorStyle::primary(this, 0.05), PaintedButton::Shape::rounded, 5);
            cell->setToolTip(symbol.displayName() + QChar(0x3000) + QString(symbol.latex).remove(QStringLiteral("$0")));
            const QString snippet = symbol.latex;
            connect(cell, &QAbstractButton::clicked, this, [this, snippet] {
                if (m_editor)
                    m_editor->insert(snippet);
            });
            column->addWidget(cell);
            m_cells.append(cell);
        }
        columns->addLayout(column);
    }
    columns->addStretch(1);
    m_grid->setWidget(content); // deletes the previous grid
    content->setAutoFillBackground(false);
    m_grid->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
}

void FormulaPaletteBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), EditorStyle::primary(this, 0.03));
    painter.fillRect(QRect(0, 0, width(), 1), EditorStyle::primary(this, 0.06));
}

bool FormulaPaletteBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // The strips scroll sideways: a vertical wheel turns into horizontal movement.
        auto* area = qobject_cast<QScrollArea*>(static_cast<QWidget*>(watched)->parentWidget());
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (area) {
            const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
            const int step = delta.x() != 0 ? delta.x() : delta.y();
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - step);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
