/*
 * Builds the settings pane for Word and keeps it in step with the app. The constructor creates the
 * widgets once, wires the buttons, pickers and switches to the settings, the model and the Word
 * services, then calls retranslate(), which sets the fixed texts and ends in refresh(). refresh()
 * is where the parts that depend on state are drawn, so a handler changes a setting or a member
 * and lets refresh() show it, either directly or through the settings' change signals. The notes
 * left by the ribbon button and the round-trip test are members too, and outlast a change of
 * language. The ribbon state is read only in sheetAppeared(), while Word's presence is asked for
 * at every refresh().
 */
#include "settings/WordPane.h"

#include "core/WordInsertOptions.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/WordInsertion.h"
#include "platform/DesktopIntegration.h"
#include "settings/LineLimitedLabel.h"
#include "settings/PaneKit.h"
#include "settings/SectionTitle.h"
#include "settings/SwitchRow.h"
#include "stores/AppSettings.h"
#include "ui/ActionButton.h"
#include "ui/Divider.h"
#include "ui/SegmentedControl.h"
#include "ui/ShortcutText.h"
#include "ui/StatusDot.h"
#include "ui/Style.h"
#include "ui/Switch.h"
#include "word/AddinState.h"
#include "word/DoubleClickWatcher.h"
#include "word/WordHost.h"
#include "word/WordRibbonInstaller.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The gap between caption and segments on one line. It is also part of the width placeCaption()
// tests, so the test and the layout must use the same value.
constexpr int besideSpacing = 8;
constexpr int overSpacing = 4;

// A picker block: the caption and the segments, the chosen value's detail under them.
QVBoxLayout* pickerBlock(QBoxLayout* captioned, QLabel* caption, SegmentedControl* picker, QLabel* detail)
{
    // The caller hands in the inner layout and keeps it, because placeCaption() turns its
    // direction later. The block returned has no parent yet: the caller has to add it to a layout,
    // which then owns it.
    auto* block = new QVBoxLayout;
    block->setContentsMargins(0, 2, 0, 0);
    block->setSpacing(4);
    captioned->setContentsMargins(0, 0, 0, 0);
    captioned->addWidget(caption);
    // Left alignment keeps the segments at their own width instead of stretching them across the
    // pane.
    captioned->addWidget(picker, 0, Qt::AlignLeft);
    // Takes up the space left over, so that caption and segments stay together at the start of the
    // row.
    captioned->addStretch(1);
    block->addLayout(captioned);
    block->addWidget(detail);
    return block;
}

// The caption beside the segments where both fit the pane's width on one line (the pane
// then fits the sheet); over them where they do not (long English titles).
void placeCaption(QBoxLayout* captioned, QLabel* caption, SegmentedControl* picker)
{
    // The pane is 660 - 200 - 1 - 40 = 419 wide. A caption of 60 with segments of 340 needs 60 + 8
    // + 340 = 408 and stays on one line; a caption of 100 needs 448 and goes above. The size hints
    // depend on the texts, so these must be set before the call.
    const bool beside = caption->sizeHint().width() + besideSpacing + picker->sizeHint().width() <= SettingsView::paneWidth;
    captioned->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    captioned->setSpacing(beside ? besideSpacing : overSpacing);
}

} // namespace

// Both services.word and services.doubleClick are dereferenced here and must not be null.
// m_doubleClickEnabled is read through m_watcher, which works because m_watcher is declared before
// it in the class; members are initialised in the order of declaration.
WordPane::WordPane(AppModel& model, const SettingsView::Services& services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_word(*services.word)
    , m_watcher(*services.doubleClick)
    , m_doubleClickEnabled(m_watcher.isEnabled())
    , m_desktop(new DesktopIntegration(this))
{
    AppSettings& settings = model.settings();
    auto* column = PaneKit::column(this, 9);
    m_heading = new SectionTitle(QStringLiteral("w.square.fill"), this);
    column->addWidget(m_heading);

    m_ribbonDot = new StatusDot(7, this);
    m_ribbonState = PaneKit::text(11.5, Style::textPrimary(), this, true);
    m_ribbonButton = PaneKit::button(11, this);
    m_ribbonButton->setObjectName(QStringLiteral("wordRibbon"));
    connect(m_ribbonButton, &QAbstractButton::clicked, this, &WordPane::toggleWordRibbon);
    auto* ribbonRow = PaneKit::row(8);
    ribbonRow->addWidget(m_ribbonDot, 0, Qt::AlignVCenter);
    ribbonRow->addWidget(m_ribbonState, 1, Qt::AlignVCenter);
    ribbonRow->addWidget(m_ribbonButton, 0, Qt::AlignVCenter);
    column->addLayout(ribbonRow);
    m_ribbonExplanation = PaneKit::explanation(this);
    column->addWidget(m_ribbonExplanation);
    m_ribbonNoteLabel = PaneKit::text(10.5, Style::textSecondary(), this, true);
    m_ribbonNoteLabel->setObjectName(QStringLiteral("wordRibbonNote"));
    column->addWidget(m_ribbonNoteLabel);
    column->addWidget(new Divider(Qt::Horizontal, this));

    m_wordDot = new StatusDot(7, this);
    m_wordState = PaneKit::text(11.5, Style::textPrimary(), this, true);
    m_insertTest = PaneKit::button(11, this);
    m_insertTest->setObjectName(QStringLiteral("wordInsertTest"));
    // Layout and link come from the settings, as for the menu command.
    connect(m_insertTest, &QAbstractButton::clicked, this, [this] { m_model.wordInsertion().insertIntoWord(); });
    auto* wordRow = PaneKit::row(8);
    wordRow->addWidget(m_wordDot, 0, Qt::AlignVCenter);
    wordRow->addWidget(m_wordState, 1, Qt::AlignVCenter);
    wordRow->addWidget(m_insertTest, 0, Qt::AlignVCenter);
    column->addLayout(wordRow);

    m_formatTitle = PaneKit::text(11, Style::textPrimary(), this);
    m_format = new SegmentedControl(this);
    m_format->setObjectName(QStringLiteral("wordFormat"));
    m_format->setControlSize(SegmentedControl::Size::small);
    m_formatDetail = PaneKit::explanation(this);
    // The index counts in the order of allCases(), the order in which retranslate() makes the
    // segments and refresh() looks up the current one. All three must keep to the same list, or a
    // click would store another format than the one shown.
    connect(m_format, &SegmentedControl::activated, this, [this](int index) {
        m_model.settings().setWordInsertFormat(WordInsertFormats::allCases().value(index));
    });
    // The captions name the pickers to a screen reader.
    m_formatTitle->setBuddy(m_format);
    // The direction is only a start: retranslate() calls placeCaption(), which chooses it from the
    // widths of the texts.
    m_formatPicker = new QBoxLayout(QBoxLayout::TopToBottom);
    column->addLayout(pickerBlock(m_formatPicker, m_formatTitle, m_format, m_formatDetail));

    m_layoutTitle = PaneKit::text(11, Style::textPrimary(), this);
    m_layout = new SegmentedControl(this);
    m_layout->setObjectName(QStringLiteral("wordLayout"));
    m_layout->setControlSize(SegmentedControl::Size::small);
    m_layoutDetail = PaneKit::explanation(this);
    connect(m_layout, &SegmentedControl::activated, this, [this](int index) {
        m_model.settings().setWordInsertLayout(WordInsertLayouts::allCases().value(index));
    });
    m_layoutTitle->setBuddy(m_layout);
    m_layoutPicker = new QBoxLayout(QBoxLayout::TopToBottom);
    QVBoxLayout* layoutBlock = pickerBlock(m_layoutPicker, m_layoutTitle, m_layout, m_layoutDetail);
    // Sits inside the picker's block rather than in the column, so it keeps the block's narrow
    // spacing of 4 under the detail.
    m_layoutExplanation = PaneKit::explanation(this);
    layoutBlock->addWidget(m_layoutExplanation);
    column->addLayout(layoutBlock);

    m_permissionExplanation = PaneKit::explanation(this);
    column->addWidget(m_permissionExplanation);

    m_roundTrip = new SwitchRow(this);
    m_roundTrip->setObjectName(QStringLiteral("wordRoundTrip"));
    // Listens to clicked, not toggled: setChecked() in refresh() emits toggled but not clicked, so
    // showing the stored value does not write it back.
    connect(m_roundTrip->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_model.settings().setWordRoundTrip(on); });
    column->addWidget(m_roundTrip);

    // The round trip's test sits in its switch's row, its note under it once there is one:
    // a row of its own would leave the pane too tall for the sheet.
    m_roundTripTest = PaneKit::button(11, this);
    m_roundTripTest->setObjectName(QStringLiteral("wordRoundTripTest"));
    connect(m_roundTripTest, &QAbstractButton::clicked, this, &WordPane::testRoundTrip);
    m_roundTrip->addAccessory(m_roundTripTest);
    m_roundTripNote = new LineLimitedLabel(2, this);
    m_roundTripNote->setObjectName(QStringLiteral("wordRoundTripNote"));
    m_roundTripNote->setFont(Style::font(10.5));
    m_roundTripNote->setTextColor(Style::textSecondary());
    column->addWidget(m_roundTripNote);
    m_linkExplanation = PaneKit::explanation(this);
    column->addWidget(m_linkExplanation);
    column->addWidget(new Divider(Qt::Horizontal, this));

    m_doubleClick = new SwitchRow(this);
    m_doubleClick->setObjectName(QStringLiteral("wordDoubleClick"));
    connect(m_doubleClick->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        // refresh() draws the switch and its explanation from this copy and does not ask the
        // watcher, so it has to change before the refresh below.
        m_doubleClickEnabled = on;
        // Stores the choice and stops the watcher, or asks for the desktop's trust and starts it.
        m_watcher.setEnabled(on);
        refresh();
    });
    column->addWidget(m_doubleClick);

    // The loop works because the three signals have one type; a signal with other parameters needs
    // a connect of its own.
    for (auto signal : {&AppSettings::wordInsertFormatChanged, &AppSettings::wordInsertLayoutChanged,
                        &AppSettings::wordRoundTripChanged})
        connect(&settings, signal, this, &WordPane::refresh);
    // Whether there is a formula decides if the two test buttons are enabled.
    connect(&model, &AppModel::latexChanged, this, &WordPane::refresh);
    // Must come last: it and the refresh() it ends in use the widgets made above without checking
    // for null.
    retranslate();
}

// Until this runs, m_ribbonInstalled is false and the pane offers to install. Neither the
// constructor nor showEvent() reads the add-in state.
void WordPane::sheetAppeared()
{
    // The state file counts, not whether a template file happens to be in Word's folder.
    m_ribbonInstalled = WordBridge::AddinState::installed();
    refresh();
}

void WordPane::toggleWordRibbon()
{
    // The choice rests on the state last read or set by this pane, the same one the button's text
    // shows, so a click does what the button says.
    if (m_ribbonInstalled) {
        WordRibbonInstaller::uninstall();
        m_ribbonInstalled = false;
        m_ribbonNote = LocalText::of(QStringLiteral("已卸载。完全退出 Word（⌘Q）再重开，选项卡消失。"));
    } else if (const auto installed = WordRibbonInstaller::install(); installed) {
        m_ribbonInstalled = true;
        m_ribbonNote = LocalText::of(QStringLiteral("已安装。完全退出 Word（⌘Q）再重开，功能区出现 Quillex 选项卡。"));
    } else {
        // The error is copied into the function because `installed` ends with the if statement
        // while the note lives on. The text is put together at each read, so it follows the
        // language. m_ribbonInstalled stays false and the button goes on offering the
        // installation.
        m_ribbonNote = LocalText([error = installed.error()] {
            return L(QStringLiteral("安装失败：") + error.localizedDescription());
        });
    }
    refresh();
}

void WordPane::testRoundTrip()
{
    const RoundTrip link{m_model.latex(), false, m_model.selectedHistoryID(), m_model.lastEngineName()};
    const std::optional<QString> text = link.urlString(RoundTrip::maxURLLength);
    // Strict mode refuses a malformed link, where Qt's default mode would try to repair it and so
    // might open something other than what was built.
    const QUrl url = text ? QUrl(*text, QUrl::StrictMode) : QUrl();
    if (!text || !url.isValid()) {
        setRoundTripCheck(LocalText::of(QStringLiteral("这条公式太长，回环链接放不下")));
        return;
    }
    // xdg-mime is slow: the answer comes back on a later turn, and only while the pane lives.
    m_desktop->querySchemeHandler([this, url](const QString& handler) {
        // The link was copied into the callback, so a formula edited while the query runs does not
        // change what is opened. An empty handler name means nothing would receive the link, and
        // it is not opened.
        if (handler.isEmpty()) {
            setRoundTripCheck(LocalText::of(QStringLiteral("quillex:// 还没登记，重启一次本应用再试")));
            return;
        }
        QDesktopServices::openUrl(url);
        setRoundTripCheck(LocalText::of(QStringLiteral("已发出回环请求，窗口应该会带着这条公式回来")));
    });
}

void WordPane::setRoundTripCheck(const LocalText& note)
{
    // The only place that writes this note: it stays until the next test replaces it.
    m_roundTripCheck = note;
    refresh();
}

// Sets the texts that depend on the language alone. Those that also depend on state are left to
// refresh(), which has to run at the end so that they change language too.
void WordPane::retranslate()
{
    m_heading->setTitle(L(QStringLiteral("Word 集成")));
    m_ribbonExplanation->setText(ShortcutText::native(
        L(QStringLiteral("选项卡装在 Word 启动目录，启动自动加载、无信任提示。安装后完全退出 Word（⌘Q）再重开。"))));
    m_insertTest->setText(L(QStringLiteral("插入测试")));
    m_formatTitle->setText(L(QStringLiteral("插入格式")));
    m_layoutTitle->setText(L(QStringLiteral("插入版式")));
    QStringList formats;
    for (const WordInsertFormat format : WordInsertFormats::allCases())
        formats << WordInsertFormats::title(format);
    m_format->setSegments(formats);
    QStringList layouts;
    for (const WordInsertLayout layout : WordInsertLayouts::allCases())
        layouts << WordInsertLayouts::title(layout);
    m_layout->setSegments(layouts);
    // Comes after the captions and segments have their new texts, since it measures them; a change
    // of language can therefore move a caption from beside to above.
    placeCaption(m_formatPicker, m_formatTitle, m_format);
    placeCaption(m_layoutPicker, m_layoutTitle, m_layout);
    m_layoutExplanation->setText(L(QStringLiteral(
        "Word 选项卡「插入」的默认版式，App 菜单插入也跟随；选项卡「插入为」可临时改。带编号时自动重排全文号码；"
        "左、右编号各有独立格式，在选项卡「编号 → 格式」里设置。")));
    m_permissionExplanation->setText(
        L(QStringLiteral("菜单插入首次会请求「控制 Microsoft Word」授权，允许一次即可；插入落在当前光标处。")));
    m_roundTripTest->setText(L(QStringLiteral("测试回环")));
    m_linkExplanation->setText(L(QStringLiteral("挂了链接的公式会被 Word 当成行内对象，独立成行的公式样式会降级；"
                                                "要原生样式请用菜单里的「插入到 Word（纯公式）」。")));
    refresh();
}

// Reads the state afresh and changes no setting, so it can be called at any time and as often as
// needed.
void WordPane::refresh()
{
    const AppSettings& settings = m_model.settings();

    m_ribbonDot->setColor(m_ribbonInstalled ? Style::green() : PaneKit::faded(Style::textSecondary(), 0.35));
    m_ribbonState->setText(m_ribbonInstalled ? L(QStringLiteral("功能区 Quillex 选项卡已安装（重启 Word 生效）"))
                                             : L(QStringLiteral("Word 功能区里还没有 Quillex 选项卡")));
    m_ribbonButton->setText(m_ribbonInstalled ? L(QStringLiteral("卸载选项卡")) : L(QStringLiteral("安装选项卡")));
    // A hidden label takes no room in the column, so the pane grows only once there is a note.
    m_ribbonNoteLabel->setVisible(m_ribbonNote.has_value());
    m_ribbonNoteLabel->setText(ShortcutText::native(ribbonNote().value_or(QString())));

    const bool installed = m_word.isInstalled();
    // Word is asked whether it runs only if it is installed, so running implies installed. The dot
    // and the text below rely on this by testing running first: green for running, orange for
    // installed only, faded grey for neither.
    const bool running = installed && m_word.isRunning();
    m_wordDot->setColor(running ? Style::green()
                                : installed ? Style::orange()
                                            : PaneKit::faded(Style::textSecondary(), 0.45));
    m_wordState->setText(running     ? L(QStringLiteral("Word 已安装并正在运行"))
                         : installed ? L(QStringLiteral("Word 已安装，当前未运行"))
                                     : L(QStringLiteral("没有找到 Microsoft Word")));
    const bool hasFormula = !m_model.latex().isEmpty();
    // Word need not be running for this test, only installed. The round-trip test further down
    // needs just a formula.
    m_insertTest->setEnabled(hasFormula && installed);

    const WordInsertFormat format = settings.wordInsertFormat();
    m_format->setCurrentIndex(int(WordInsertFormats::allCases().indexOf(format)));
    m_formatDetail->setText(WordInsertFormats::detail(format));
    const WordInsertLayout layout = settings.wordInsertLayout();
    m_layout->setCurrentIndex(int(WordInsertLayouts::allCases().indexOf(layout)));
    m_layoutDetail->setText(WordInsertLayouts::detail(layout));

    m_roundTrip->toggle()->setChecked(settings.wordRoundTrip());
    // Only the explanation depends on the format; the switch keeps showing the stored choice even
    // where the format makes no use of it.
    m_roundTrip->setTexts(L(QStringLiteral("在 Word 里点公式，回到这里修改")),
                          format == WordInsertFormat::native
                              ? L(QStringLiteral("插入时给公式挂 quillex:// 链接，点它就带着原 LaTeX 跳回本应用。"))
                              : L(QStringLiteral("图片模式不需要：回跳由「双击图片」开关控制。")));
    m_roundTripTest->setEnabled(hasFormula);
    m_roundTripNote->setVisible(m_roundTripCheck.has_value());
    m_roundTripNote->setText(roundTripCheck().value_or(QString()));

    m_doubleClick->toggle()->setChecked(m_doubleClickEnabled);
    m_doubleClick->setTexts(
        L(QStringLiteral("双击公式图片直接回到编辑器")),
        m_doubleClickEnabled ? L(QStringLiteral("需「辅助功能」授权。Word 在前台时旁听鼠标双击（只听不拦），关掉立即释放。"))
                             : L(QStringLiteral("可选。不开也能在 Word 里选中公式图片，点选项卡「编辑选中公式」回跳。")));
}

void WordPane::showEvent(QShowEvent* event)
{
    // This refresh covers Word's presence but not the ribbon state, which sheetAppeared() reads.
    QWidget::showEvent(event);
    // Nothing polls Word: its row is read again whenever the pane shows.
    refresh();
}
