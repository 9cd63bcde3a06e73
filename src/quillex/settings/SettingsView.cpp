#include "settings/SettingsView.h"

#include "engines/TexoModelInstaller.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "platform/HotKeyManager.h"
#include "settings/AboutPane.h"
#include "settings/AIServicePane.h"
#include "settings/EnginePane.h"
#include "settings/GeneralPane.h"
#include "settings/PPFormulaModelPane.h"
#include "settings/TexoModelPane.h"
#include "settings/WordPane.h"
#include "stores/L10nSettings.h"
#include "ui/AccessibleComboBox.h"
#include "ui/ActionButton.h"
#include "ui/Divider.h"
#include "ui/HoverRow.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"
#include "word/DoubleClickWatcher.h"
#include "word/WordHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

SettingsView::Services completed(SettingsView::Services services)
{
    if (!services.installer)
        services.installer = &TexoModelInstaller::shared();
    if (!services.hotKeys)
        services.hotKeys = &HotKeyManager::shared();
    if (!services.word)
        services.word = &WordHost::shared();
    if (!services.language)
        services.language = &L10nSettings::shared();
    if (!services.doubleClick)
        services.doubleClick = &DoubleClickWatcher::shared();
    return services;
}

} // namespace

SettingsView::SettingsView(AppModel& model, QWidget* parent)
    : SettingsView(model, Services{}, parent)
{
}

SettingsView::SettingsView(AppModel& model, Services services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(completed(services))
{
    setObjectName(QStringLiteral("settingsView"));
    setFixedSize(sheetWidth, sheetHeight);
    // Before the panes make their lists: each is named by its caption, not by its choice.
    AccessibleComboBox::install();

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    buildSidebar(sidebar);

    m_detail = new QScrollArea(this);
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail->setFrameShape(QFrame::NoFrame);
    m_detail->setWidgetResizable(true);
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet grows to hold its tallest pane (fitPanes()), so a scroll bar would only show
    // for the moment before it does, and then stay: it narrows the pane, whose texts then
    // need more lines. The wheel still scrolls.
    m_detail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own: Tab goes from the sidebar into the pane's controls.
    m_detail->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsDetailContent"));
    // The height its pane needs at the area's width decides: the narrowest width of each
    // wrapping text would otherwise count, and ask for a scroll bar that a pane that fits
    // does not need.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    m_engine = new EnginePane(model, m_services, content);
    m_texo = new TexoModelPane(model, m_services, content);
    m_ppformula = new PPFormulaModelPane(model, m_services, content);
    m_ai = new AIServicePane(model, m_services, content);
    m_word = new WordPane(model, m_services, content);
    m_general = new GeneralPane(model, m_services, content);
    m_about = new AboutPane(content);
    for (const Pane pane : allPanes()) {
        QWidget* widget = paneWidget(pane);
        widget->setObjectName(QStringLiteral("pane.") + rawValue(pane));
        widget->hide();
        column->addWidget(widget);
    }
    column->addStretch(1);
    m_detail->setWidget(content);
    // A pane that grows while it is shown (a note, a longer explanation) refits the sheet.
    content->installEventFilter(this);
    // The scroll area shows the sheet's background, not a base-coloured viewport.
    m_detail->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(sidebar);
    frame->addWidget(new Divider(Qt::Vertical, this));
    frame->addWidget(m_detail, 1);

    // Tab reads the sheet as it is laid out: the sidebar, the shown pane from top to bottom,
    // then Done (made with the sidebar, it would come before the pane).
    QWidget* lastOfPanes = m_done;
    for (QWidget* next = m_done->nextInFocusChain(); next != m_done; next = next->nextInFocusChain()) {
        if (content->isAncestorOf(next) && next->focusPolicy() != Qt::NoFocus)
            lastOfPanes = next;
    }
    QWidget::setTabOrder(lastOfPanes, m_done);

    // Opened to mend something (the model's download, the service's key): on its pane.
    if (const std::optional<Pane> requested = pane(model.settingsPane())) {
        m_selected = *requested;
        m_focusOnPane = true;
    }
    connect(m_services.language, &L10nSettings::languageDidChange, this, &SettingsView::retranslate);
    retranslate();
    showSelection();
}

SettingsView::~SettingsView() = default;

QList<SettingsView::Pane> SettingsView::allPanes()
{
    return {Pane::engine, Pane::texo, Pane::ppformula, Pane::ai, Pane::word, Pane::general, Pane::about};
}

QString SettingsView::rawValue(Pane pane)
{
    switch (pane) {
    case Pane::engine: return QStringLiteral("engine");
    case Pane::texo: return QStringLiteral("texo");
    case Pane::ppformula: return QStringLiteral("ppformula");
    case Pane::ai: return QStringLiteral("ai");
    case Pane::word: return QStringLiteral("word");
    case Pane::general: return QStringLiteral("general");
    case Pane::about: return QStringLiteral("about");
    }
    return {};
}

std::optional<SettingsView::Pane> SettingsView::pane(const QString& raw)
{
    for (const Pane p : allPanes()) {
        if (rawValue(p) == raw)
            return p;
    }
    return std::nullopt;
}

QString SettingsView::title(Pane pane)
{
    switch (pane) {
    case Pane::engine: return L(QStringLiteral("识别引擎"));
    case Pane::texo: return L(QStringLiteral("快速识别模型"));
    case Pane::ppformula: return L(QStringLiteral("混排识别模型"));
    case Pane::ai: return L(QStringLiteral("AI 服务"));
    case Pane::word: return L(QStringLiteral("Word 集成"));
    case Pane::general: return L(QStringLiteral("通用"));
    case Pane::about: return L(QStringLiteral("关于"));
    }
    return {};
}

QString SettingsView::symbol(Pane pane)
{
    switch (pane) {
    case Pane::engine: return QStringLiteral("cpu");
    case Pane::texo: return QStringLiteral("square.stack.3d.up");
    case Pane::ppformula: return QStringLiteral("function");
    case Pane::ai: return QStringLiteral("sparkles");
    case Pane::word: return QStringLiteral("w.square.fill");
    case Pane::general: return QStringLiteral("slider.horizontal.3");
    case Pane::about: return QStringLiteral("info.circle");
    }
    return {};
}

QWidget* SettingsView::paneWidget(Pane pane) const
{
    switch (pane) {
    case Pane::engine: return m_engine;
    case Pane::texo: return m_texo;
    case Pane::ppformula: return m_ppformula;
    case Pane::ai: return m_ai;
    case Pane::word: return m_word;
    case Pane::general: return m_general;
    case Pane::about: return m_about;
    }
    return nullptr;
}

HoverRow* SettingsView::sidebarRow(Pane pane) const
{
    return m_rows.value(allPanes().indexOf(pane));
}

QLabel* SettingsView::sidebarTitle(Pane pane) const
{
    return m_rowTitles.value(allPanes().indexOf(pane));
}

void SettingsView::buildSidebar(QWidget* sidebar)
{
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(2);

    m_heading = Style::label(15, Style::textPrimary(), sidebar, Style::Weight::semibold);
    m_heading->setObjectName(QStringLiteral("settingsHeading"));
    m_heading->setContentsMargins(0, 0, 0, 12);
    column->addWidget(m_heading);

    for (const Pane pane : allPanes()) {
        auto* row = new HoverRow(sidebar);
        row->setObjectName(QStringLiteral("sidebar.") + rawValue(pane));
        row->setCornerRadius(7);
        row->setHoverFill(Qt::transparent);
        row->setSelectedFill(Style::accent(0.12));
        row->setCursor(Qt::ArrowCursor);
        auto* symbolView = new SymbolView(symbol(pane), 12, Style::textSecondary(), row);
        symbolView->setFixedWidth(16);
        symbolView->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A title longer than the 200-wide sidebar allows (in English) wraps rather than
        // being cut: the sidebar keeps its width and the row grows a line.
        auto* title = new QLabel(row);
        title->setWordWrap(true);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(9, 6, 9, 6);
        line->setSpacing(7);
        line->addWidget(symbolView, 0, Qt::AlignVCenter);
        line->addWidget(title, 1, Qt::AlignVCenter);
        connect(row, &HoverRow::clicked, this, [this, pane] { setSelectedPane(pane); });
        column->addWidget(row);
        m_rows.append(row);
        m_rowSymbols.append(symbolView);
        m_rowTitles.append(title);
    }
    column->addStretch(1);

    m_done = new ActionButton(ActionButton::Look::prominent, sidebar);
    m_done->setObjectName(QStringLiteral("settingsDone"));
    m_done->setFontPoints(12);
    // The sheet's default action: Return presses it.
    m_done->setKeyEquivalent(QKeySequence(Qt::Key_Return));
    connect(m_done, &QAbstractButton::clicked, this, [this] { window()->close(); });
    column->addSpacing(8 - column->spacing());
    column->addWidget(m_done, 0, Qt::AlignLeft);
}

void SettingsView::setSelectedPane(Pane pane)
{
    // Clicking the shown pane's row again changes nothing.
    if (pane == m_selected)
        return;
    m_selected = pane;
    showSelection();
    emit selectedPaneChanged(pane);
}

void SettingsView::showSelection()
{
    const QList<Pane> panes = allPanes();
    for (qsizetype i = 0; i < panes.size(); ++i) {
        const bool selected = panes[i] == m_selected;
        m_rows[i]->setSelected(selected);
        m_rowSymbols[i]->setColor(selected ? Style::accent() : Style::textSecondary());
        m_rowTitles[i]->setFont(Style::font(12.5, selected ? Style::Weight::medium : Style::Weight::regular));
        Style::setTextColor(m_rowTitles[i], selected ? Style::textPrimary() : Style::textSecondary());
    }
    for (const Pane pane : panes)
        paneWidget(pane)->setVisible(pane == m_selected);
    m_detail->verticalScrollBar()->setValue(0);
}

void SettingsView::retranslate()
{
    m_heading->setText(L(QStringLiteral("设置")));
    m_done->setText(L(QStringLiteral("完成")));
    const QList<Pane> panes = allPanes();
    for (qsizetype i = 0; i < panes.size(); ++i) {
        m_rowTitles[i]->setText(title(panes[i]));
        m_rows[i]->setToolTip(title(panes[i]));
        m_rows[i]->setAccessibleName(title(panes[i]));
    }
    m_engine->retranslate();
    m_texo->retranslate();
    m_ppformula->retranslate();
    m_ai->retranslate();
    m_word->retranslate();
    m_general->retranslate();
    m_about->retranslate();
    if (QWidget* sheet = window(); sheet != this && sheet)
        sheet->setWindowTitle(L(QStringLiteral("设置")));
    fitPanes();
}

namespace {

// A hidden pane's layouts, and those of the parts in it, keep the heights they measured for
// texts since changed (a layout measures again only once it is laid out, which a hidden one
// is not): forget them all.
void forgetMeasures(QLayout* layout)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* part = item->widget()) {
            forgetMeasures(part->layout());
            part->updateGeometry(); // the size its layout item keeps for it
        } else {
            forgetMeasures(item->layout());
        }
    }
    layout->invalidate();
}

} // namespace

int SettingsView::fittingHeight() const
{
    // The tallest pane at the width it has, inset 20 above and below.
    int tallest = 0;
    for (const Pane pane : allPanes()) {
        QWidget* widget = paneWidget(pane);
        // The pane on screen measures afresh by itself; forgetting its measures would ask
        // for a new layout, which fits the panes again, and so on without end.
        if (!widget->isVisible())
            forgetMeasures(widget->layout());
        tallest = std::max(tallest, widget->hasHeightForWidth() ? widget->heightForWidth(paneWidth)
                                                                : widget->sizeHint().height());
    }
    return tallest + 2 * 20;
}

void SettingsView::fitPanes()
{
    // 660 x 520 holds every pane as it opens in Chinese. Where the English texts need more
    // lines, or a note joins a pane, the sheet grows to hold the tallest pane (the same for
    // all of them, so switching panes keeps its size) rather than showing a scroll bar.
    const QSize fitting(sheetWidth, std::max(sheetHeight, fittingHeight()));
    if (fitting != size())
        setFixedSize(fitting);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        m_word->sheetAppeared();
        // Measured again now that every part has its shown look.
        fitPanes();
        placeFocus();
    }
}

void SettingsView::placeFocus()
{
    // Opened to mend something, the keys start on what mends it: the missing key's field,
    // else the pane's first control (the model's download, which Enter then starts).
    // Otherwise on the sidebar, the first stop of the tab order.
    if (!std::exchange(m_focusOnPane, false))
        return;
    QWidget* pane = paneWidget(m_selected);
    QWidget* mends = m_selected == Pane::ai ? m_ai->keyField() : nullptr;
    for (QWidget* next = pane->nextInFocusChain(); !mends && next && next != pane; next = next->nextInFocusChain()) {
        if (pane->isAncestorOf(next) && next->isVisibleTo(this) && next->isEnabled()
            && (next->focusPolicy() & Qt::TabFocus))
            mends = next;
    }
    if (!mends)
        return;
    mends->setFocus(Qt::TabFocusReason);
    // Its ring shows where Enter goes, though the keyboard has not moved yet.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_detail->widget() && event->type() == QEvent::LayoutRequest && !m_fitPending) {
        m_fitPending = true;
        QMetaObject::invokeMethod(this, [this] {
            m_fitPending = false;
            fitPanes();
        }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A recording in progress ends with the sheet; no key filter outlives it.
    if (!event->spontaneous())
        m_general->removeHotkeyMonitor();
}
