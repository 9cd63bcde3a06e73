/*
 * Builds the history column and keeps it in step with the history store, the search text, the
 * selection and the language. Store and search changes lead to rebuild(), which filters the
 * records, hands them to the list model and picks the list or the empty text. User actions go the
 * other way: clicks, keys and menu items call the note session, and the views follow the signals
 * that come back. The keyboard's current row and the selected record are separate things: the
 * first belongs to the list view, the second to the application model.
 */
#include "views/columns/HistorySidebar.h"

#include "core/HistoryListing.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/FormulaExporter.h"
#include "model/NoteSession.h"
#include "stores/HistoryStore.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/AlertLayout.h"
#include "ui/CapsuleBadge.h"
#include "ui/Divider.h"
#include "ui/SearchField.h"
#include "ui/ShortcutText.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"
#include "views/columns/HistoryListModel.h"
#include "views/columns/HistoryRowDelegate.h"
#include "views/columns/HistoryThumbnails.h"
#include "views/columns/SidebarParts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <limits>

HistorySidebar::HistorySidebar(AppModel& model, QWidget* parent)
    : QWidget(parent), m_app(model)
{
    setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 6, 14, 6);
    header->setSpacing(6);
    header->addWidget(new SymbolView(QStringLiteral("note.text"), 11, Style::textSecondary(), this));
    m_title = Style::label(11, Style::textSecondary(), this, Style::Weight::semibold);
    header->addWidget(m_title);
    header->addStretch(1);
    m_count = new CapsuleBadge(this);
    m_count->setObjectName(QStringLiteral("historyCount"));
    m_count->setFont(Style::font(9));
    m_count->setTextColor(Style::textSecondary());
    m_count->setFill(Style::primary(0.07));
    m_count->setInsets(5, 1);
    header->addWidget(m_count);
    m_newButton = new ActionButton(ActionButton::Look::plain, this);
    m_newButton->setObjectName(QStringLiteral("historyNew"));
    m_newButton->setSymbol(QStringLiteral("square.and.pencil"), 11);
    m_newButton->setContentColor(Style::textSecondary());
    header->addWidget(m_newButton);
    column->addLayout(header);

    // Search.
    m_search = SidebarParts::addSearchField(column, QString());
    m_search->setObjectName(QStringLiteral("historySearch"));

    // List, or the empty text in its place.
    m_thumbnails = new HistoryThumbnails(
        [this](const HistoryItem& item) { return m_app.history().imagePath(item); },
        QSize(HistoryRowDelegate::thumbnailWidth - 2 * HistoryRowDelegate::thumbnailInset,
              HistoryRowDelegate::thumbnailHeight - 2 * HistoryRowDelegate::thumbnailInset),
        this);
    m_model = new HistoryListModel(this);
    // The delegate takes the thumbnails by reference and the list needs model and delegate, which
    // fixes the order of these lines.
    m_delegate = new HistoryRowDelegate(*m_thumbnails, this);
    m_list = SidebarParts::makeList(m_model, m_delegate, [this](std::optional<QPoint> at) { updateHover(at); }, this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees the list's key presses before the list does, so listKeyPressed() can claim
    // them.
    m_list->installEventFilter(this);
    // Tab into the list starts on the record in the editor.
    SidebarParts::keepCurrentRowWhileFocused(m_list, [this] {
        const std::optional<QUuid> selected = m_app.selectedHistoryID();
        return selected && m_model->rowOf(*selected) >= 0 ? m_model->rowOf(*selected) : 0;
    });

    // Made without a parent; adding it to the empty page's layout below gives it one.
    m_empty = Style::label(11, Style::textTertiary(), nullptr);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setWordWrap(true);
    auto* emptyPage = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(8, 26 + 4, 8, 4);
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch(1);

    auto* listArea = new QWidget(this);
    m_pages = new QStackedLayout(listArea);
    // The order matters: rebuild() switches by number, 0 for the list and 1 for the empty text.
    m_pages->addWidget(m_list);
    m_pages->addWidget(emptyPage);
    column->addWidget(listArea, 1);

    auto* divider = new Divider(Qt::Horizontal, this);
    divider->setOpacity(0.5);
    column->addWidget(divider);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 10, 14, 10);
    footer->setSpacing(6);
    m_clear = new ActionButton(ActionButton::Look::plain, this);
    m_clear->setObjectName(QStringLiteral("historyClear"));
    m_clear->setFontPoints(11);
    m_clear->setSymbol(QStringLiteral("trash"), 11);
    m_clear->setContentColor(Style::textSecondary());
    footer->addWidget(m_clear);
    footer->addStretch(1);
    m_settings = new ActionButton(ActionButton::Look::plain, this);
    m_settings->setObjectName(QStringLiteral("historySettings"));
    m_settings->setSymbol(QStringLiteral("gearshape"), 12);
    m_settings->setContentColor(Style::textSecondary());
    footer->addWidget(m_settings);
    column->addLayout(footer);

    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(180);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    // The animation drives the scroll bar directly; scrollToCentre() sets its two ends.
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_list->verticalScrollBar()->setValue(value.toInt()); });

    connect(m_newButton, &QAbstractButton::clicked, this, [this] {
        m_app.noteSession().newNote();
        // On the next turn, once the views have followed the new note.
        QTimer::singleShot(0, this, [this] {
            // Asked for when the timer fires, as the view in use may differ by then. With no
            // function set, or a hidden view, the focus stays where it is.
            QWidget* textView = m_editorTextView ? m_editorTextView() : nullptr;
            if (textView && textView->isVisible())
                textView->setFocus(Qt::OtherFocusReason);
        });
    });
    connect(m_search, &SearchField::textChanged, this, &HistorySidebar::rebuild);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_app.noteSession().selectHistory(m_model->record(index.row()));
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showContextMenu(at); });
    connect(m_clear, &QAbstractButton::clicked, this, &HistorySidebar::askToClear);
    connect(m_settings, &QAbstractButton::clicked, this, [this] { m_app.setShowSettings(true); });
    // Rows are painted with a placeholder symbol until their picture arrives; this repaints just
    // the row concerned.
    connect(m_thumbnails, &HistoryThumbnails::thumbnailReady, m_model, &HistoryListModel::refresh);
    connect(&m_app.history(), &HistoryStore::itemsChanged, this, &HistorySidebar::rebuild);
    connect(&m_app, &AppModel::selectedHistoryIDChanged, this, &HistorySidebar::followSelection);
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &HistorySidebar::retranslate);
    m_ages = new QTimer(this);
    // Single shot, because the wait differs each time: every timeout refreshes the ages and then
    // works out the next one.
    m_ages->setSingleShot(true);
    connect(m_ages, &QTimer::timeout, this, [this] {
        m_model->refreshAges(QDateTime::currentDateTime());
        scheduleAges();
    });

    // Set before the first fill, so the rows appear with their selection already marked.
    m_model->setSelectedID(m_app.selectedHistoryID());
    // Comes last: it writes into the widgets made above and, through rebuild(), fills the list for
    // the first time.
    retranslate();
}

HistorySidebar::~HistorySidebar() = default;

QString HistorySidebar::searchText() const
{
    return m_search->text();
}

void HistorySidebar::setSearchText(const QString& text)
{
    m_search->setText(text);
}

std::optional<QUuid> HistorySidebar::hoveredHistoryID() const
{
    return m_model->hoveredID();
}

QList<HistoryItem> HistorySidebar::filteredItems() const
{
    return HistoryListing::filteredItems(m_app.history().items(), m_search->text());
}

QList<QWidget*> HistorySidebar::tabStops() const
{
    // Follows the column from top to bottom, with the clear button right after the field it
    // empties.
    return {m_newButton, m_search->lineEdit(), m_search->clearButton(), m_list, m_clear, m_settings};
}

void HistorySidebar::retranslate()
{
    m_title->setText(L(QStringLiteral("公式记录")));
    m_list->setAccessibleName(m_title->text());
    m_search->setClearText(L(QStringLiteral("清除搜索")));
    m_newButton->setToolTip(ShortcutText::native(L(QStringLiteral("新建一条公式（⌘N）"))));
    m_search->setPlaceholderText(L(QStringLiteral("搜索公式")));
    m_clear->setText(L(QStringLiteral("清空")));
    m_settings->setToolTip(ShortcutText::native(L(QStringLiteral("设置（⌘,）"))));
    // The model caches its row texts and the empty text is chosen there, so a new language needs a
    // rebuild.
    rebuild();
}

void HistorySidebar::rebuild()
{
    const QList<HistoryItem>& all = m_app.history().items();
    const QList<HistoryItem> shown = filteredItems();
    // The keyboard's row stays on its record, or where it was when that record went.
    const std::optional<HistoryItem> current = currentRecord();
    // Read before setRecords(), since a model reset makes the list forget its current row.
    const int currentRow = m_list->currentIndex().row();
    m_model->setRecords(shown, QDateTime::currentDateTime());
    // If the rows were the same the index is still valid and is left alone. After a reset the
    // record is looked up again; if it was row 4 of five and is gone, min(4, 3) puts the keyboard
    // on row 3.
    if (current && !m_list->currentIndex().isValid()) {
        const int row = m_model->rowOf(current->id);
        setCurrentRow(row >= 0 ? row : std::min(currentRow, int(shown.size()) - 1));
    }
    scheduleAges();
    // The whole history is passed, not the filtered rows, so a search does not narrow what is
    // kept.
    m_thumbnails->keepOnly(all);
    // The badge and the clear button also go by the whole history, whatever the search hides.
    m_count->setText(QString::number(all.size()));
    m_clear->setEnabled(!all.isEmpty());
    if (shown.isEmpty()) {
        // An empty history and a search without matches get different texts.
        m_empty->setText(all.isEmpty() ? L(QStringLiteral("还没有公式记录\n截图识别或直接新建一条"))
                                       : L(QStringLiteral("没有匹配的记录")));
        m_pages->setCurrentIndex(1);
    } else {
        m_pages->setCurrentIndex(0);
    }
}

void HistorySidebar::scheduleAges()
{
    // A little after the turn, so the new text is there when the timer fires.
    constexpr qint64 margin = 50;
    // A wait of 12000 ms starts the timer with 12050. Longer waits are capped at the largest int,
    // about 24.8 days; a timer firing that early finds nothing to change and is set again.
    if (const std::optional<qint64> wait = m_model->msecsUntilAgeChange(QDateTime::currentDateTime()))
        m_ages->start(int(std::min<qint64>(*wait + margin, std::numeric_limits<int>::max())));
    else
        m_ages->stop();
}

void HistorySidebar::followSelection()
{
    const std::optional<QUuid> id = m_app.selectedHistoryID();
    m_model->setSelectedID(id);
    if (!id)
        return;
    // A selected record hidden by the search would be out of sight, so the search gives way; its
    // textChanged signal rebuilds the rows.
    if (m_model->rowOf(*id) < 0 && !m_search->text().isEmpty())
        m_search->clear();
    // After the rows of this turn are laid out.
    QTimer::singleShot(0, this, [this, target = *id] { scrollToCentre(target); });
}

void HistorySidebar::scrollToCentre(const QUuid& id)
{
    // The call was deferred, so the record may have left the list in the meantime.
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    QScrollBar* bar = m_list->verticalScrollBar();
    // Stopped before the position is read, or a scroll still running would go on moving the bar.
    m_scroll->stop();
    const int from = bar->value();
    // The view works out the target by jumping there. The position is read, the bar is put back,
    // and the animation covers the way between.
    m_list->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
    const int to = bar->value();
    // Also the case at either end of the list, where the row cannot be brought any closer to the
    // centre.
    if (from == to)
        return;
    bar->setValue(from);
    m_scroll->setStartValue(from);
    m_scroll->setEndValue(to);
    m_scroll->start();
}

std::optional<HistoryItem> HistorySidebar::currentRecord() const
{
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return std::nullopt;
    // Returned by value, so callers can still use the record after its row is gone.
    return m_model->record(index.row());
}

void HistorySidebar::setCurrentRow(int row)
{
    // rebuild() passes -1 when no rows are left, which ends here.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // With auto-scroll on, a new current row would pull the list to it; a rebuild should leave the
    // view in place. The former setting is restored afterwards.
    const bool autoScroll = m_list->hasAutoScroll();
    m_list->setAutoScroll(false);
    // NoUpdate moves the current row without touching the view's own selection; the visible
    // selection fill comes from the model's SelectedRole.
    m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    m_list->setAutoScroll(autoScroll);
}

bool HistorySidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress)
        return listKeyPressed(*static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool HistorySidebar::listKeyPressed(const QKeyEvent& key)
{
    const std::optional<HistoryItem> record = currentRecord();
    // Returning false leaves the key to the list's own handling, here and for the combinations
    // refused below.
    if (!record)
        return false;
    // The keypad's Enter carries this flag and would otherwise not count as a plain key.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!plain)
            return false;
        // A held key selects once; its repeats are still claimed, so the list does not act on
        // them.
        if (!key.isAutoRepeat())
            m_app.noteSession().selectHistory(*record);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!plain)
            return false;
        // As the row menu's Delete: no confirmation there either.
        m_app.noteSession().deleteHistory(*record);
        return true;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // F10 opens the menu only together with Shift; the Menu key does so with any modifiers.
        if (key.key() == Qt::Key_F10 && modifiers != Qt::ShiftModifier)
            return false;
        // The menu finds its row by position, so the keyboard passes the centre of the current
        // one.
        showContextMenu(m_list->visualRect(m_list->currentIndex()).center(), true);
        return true;
    default:
        return false;
    }
}

void HistorySidebar::showContextMenu(const QPoint& position, bool fromKeyboard)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    // A copy, because the menu stays open after this function returns and the rows may change
    // under it.
    const HistoryItem item = m_model->record(index.row());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("historyRowMenu"));
    // Straight to the clipboard: no status line, the editor and the selection stay.
    menu->addAction(L(QStringLiteral("复制 LaTeX")), this,
                    [latex = item.latex] { FormulaExporter::putTextOnClipboard(latex); });
    menu->addAction(L(QStringLiteral("删除")), this, [this, item] { m_app.noteSession().deleteHistory(item); });
    // popup() returns at once; the menu deletes itself when it closes.
    menu->popup(m_list->viewport()->mapToGlobal(position));
    // From the keyboard the first item is already highlighted, so Return works without an arrow
    // key first.
    if (fromKeyboard)
        menu->setActiveAction(menu->actions().first());
}

void HistorySidebar::askToClear()
{
    // One question at a time: a second click while the box is open does nothing.
    if (m_clearConfirm)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("historyClearConfirm"));
    box->setIcon(QMessageBox::Warning);
    box->setText(L(QStringLiteral("确定清空全部识别历史？")));
    QPushButton* clear = box->addButton(L(QStringLiteral("清空")), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(L(QStringLiteral("取消")), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape clears the
    // history by accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    AlertLayout::apply(*box);
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        // The signal comes for either button; only the destructive one goes on.
        if (button != clear)
            return;
        m_app.noteSession().clearHistory();
    });
    m_clearConfirm = box;
    // open() does not wait for the answer, which arrives through buttonClicked.
    box->open();
}

void HistorySidebar::updateHover(std::optional<QPoint> viewportPosition)
{
    std::optional<QUuid> hovered;
    if (viewportPosition) {
        const QModelIndex index = m_list->indexAt(*viewportPosition);
        // An item's rectangle includes the insets and the gap below the row. With the pointer
        // there no row is hovered, matching what the delegate paints.
        if (index.isValid() && HistoryRowDelegate::rowRect(m_list->visualRect(index), index).contains(*viewportPosition))
            hovered = m_model->record(index.row()).id;
    }
    // Called for each reported move; the model ignores an unchanged id, so moving within one row
    // repaints nothing.
    m_model->setHoveredID(hovered);
}
