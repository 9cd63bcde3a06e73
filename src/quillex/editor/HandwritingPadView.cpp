/*
 * Carries a handwritten formula from ink to editor: strokes from the canvas go into the opener's
 * list, are rendered to a picture and sent to a recogniser, and the LaTeX that comes back can be
 * corrected before it is inserted. The strokes, the recognised text and the busy flag are the
 * shared state; the methods that change them end in refresh(), which derives the hint, the result
 * page and the enabled buttons from them. Recognition is asynchronous, and m_busy holds back undo,
 * clear and a second recognition until finishRecognition() runs.
 */
#include "editor/HandwritingPadView.h"

#include "core/FutureWatch.h"
#include "editing/HandwritingRenderer.h"
#include "editor/FormulaEditorController.h"
#include "editor/HandwritingCanvasView.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "stores/AppSettings.h"
#include "stores/L10nSettings.h"

#include "model/RecognitionRun.h"
#include "ui/ActionButton.h"
#include "ui/CapsuleBadge.h"
#include "ui/MenuButton.h"
#include "ui/ShortcutText.h"
#include "ui/Spinner.h"
#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Result area pages.
enum Page { idlePage, busyPage, resultPage };

} // namespace

QList<HandwritingPadView::EngineChoice> HandwritingPadView::engineChoices()
{
    return {EngineChoice::automatic, EngineChoice::texo, EngineChoice::ppformula, EngineChoice::ai};
}

// Automatic has no EngineKind, so its name is spelled out here; the other three borrow the
// engine's own raw value, which lets title() turn it back into an EngineKind.
QString HandwritingPadView::rawValue(EngineChoice choice)
{
    switch (choice) {
    case EngineChoice::automatic:
        return QStringLiteral("auto");
    case EngineChoice::texo:
        return EngineKinds::rawValue(EngineKind::texo);
    case EngineChoice::ppformula:
        return EngineKinds::rawValue(EngineKind::ppformula);
    case EngineChoice::ai:
        return EngineKinds::rawValue(EngineKind::ai);
    }
    return {};
}

QString HandwritingPadView::title(EngineChoice choice)
{
    if (choice == EngineChoice::automatic)
        return L(QStringLiteral("自动（优先 AI）"));
    // The dereference relies on rawValue() returning EngineKinds' own name for the three remaining
    // choices; a new choice without an EngineKind needs its own branch above.
    return EngineKinds::title(*EngineKinds::fromRawValue(rawValue(choice)));
}

// Builds the layout from top to bottom and ends with retranslate(), which needs the widgets to
// exist because it fills in their texts and calls refresh(). The default recogniser captures the
// model and not the pad.
HandwritingPadView::HandwritingPadView(QList<HandwritingStroke>& strokes, AppModel& model,
                                       FormulaEditorController& editor, QWidget* parent)
    : QDialog(parent)
    , m_strokes(strokes)
    , m_model(model)
    , m_editor(&editor)
    , m_recognizer([&model](const QImage& image, EngineKind kind) { return model.recognition().recognizeHandwritten(image, kind); })
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(fixedSize);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(inset, inset, inset, inset);
    root->setSpacing(12);

    // Header: title block, Ctrl chip, engine menu.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = Style::label(14, Style::textPrimary(), this, Style::Weight::semibold);
    m_subtitle = Style::label(11, Style::textSecondary(), this);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    header->addSpacing(8);
    m_chip = new CapsuleBadge(this);
    m_chip->setObjectName(QStringLiteral("controlChip"));
    m_chip->setFont(Style::font(10.5, Style::Weight::medium));
    m_chip->setInsets(7, 4);
    header->addWidget(m_chip, 0, Qt::AlignVCenter);
    m_engineButton = new MenuButton(this);
    m_engineButton->setObjectName(QStringLiteral("engineMenu"));
    m_engineButton->setFontPoints(10.5);
    m_engineButton->setContentColor(Style::textSecondary());
    m_engineButton->setSpacing(3);
    m_engineButton->setTrailingSymbol(QStringLiteral("chevron.up.chevron.down"), 7, Style::Weight::semibold,
                                      Style::textTertiary());
    m_engineMenu = new QMenu(m_engineButton);
    m_engineButton->setMenu(m_engineMenu);
    header->addWidget(m_engineButton, 0, Qt::AlignVCenter);
    root->addLayout(header);

    // The canvas takes the pad's whole content width; the picture is rendered at that size.
    m_canvas = new HandwritingCanvasView(this);
    // With the present constants this is 684 - 2 * 18 = 648 wide and 248 high.
    m_canvas->setFixedSize(fixedSize.width() - 2 * inset, 248);
    m_canvas->setStrokes(m_strokes);
    root->addWidget(m_canvas);
    m_canvasHint = new QLabel(m_canvas);
    m_canvasHint->setObjectName(QStringLiteral("canvasHint"));
    // The hint lies over the canvas as its child; letting the mouse through means a stroke can
    // start or pass anywhere under its text.
    m_canvasHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_canvasHint->move(14, 12);
    // The canvas announces a drawn stroke with the whole list. setStrokes() stores that list and
    // passes it back; as the canvas announces only strokes added by drawing, the two do not call
    // each other in circles.
    connect(m_canvas, &HandwritingCanvasView::strokesChanged, this, &HandwritingPadView::setStrokes);
    connect(m_canvas, &HandwritingCanvasView::hoverWritingChanged, this, &HandwritingPadView::refresh);

    // Result area: one of the idle hint, the running recognition, the editable result.
    m_resultArea = new QStackedWidget(this);
    m_resultArea->setObjectName(QStringLiteral("resultArea"));
    m_resultArea->setFixedHeight(44);
    m_idleHint = Style::label(10.5, Style::textTertiary(), m_resultArea);
    m_idleHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The pages are added in the order of the Page enum (idle 0, busy 1, result 2), because
    // refresh() selects them by that index.
    m_resultArea->addWidget(m_idleHint);
    auto* busyRow = new QWidget(m_resultArea);
    auto* busyLayout = new QHBoxLayout(busyRow);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->setSpacing(6);
    busyLayout->addWidget(new Spinner(Spinner::Size::small, busyRow));
    m_busyText = Style::label(11, Style::textSecondary(), busyRow);
    busyLayout->addWidget(m_busyText, 1);
    m_resultArea->addWidget(busyRow);
    auto* resultPane = new QWidget(m_resultArea);
    auto* resultColumn = new QVBoxLayout(resultPane);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(4);
    m_resultCaption = Style::label(10, Style::textTertiary(), resultPane);
    m_resultField = new QLineEdit(resultPane);
    m_resultField->setObjectName(QStringLiteral("result"));
    m_resultField->setPlaceholderText(QStringLiteral("LaTeX"));
    m_resultField->setFont(Style::monospaceFont(12));
    resultColumn->addWidget(m_resultCaption);
    resultColumn->addWidget(m_resultField);
    m_resultArea->addWidget(resultPane);
    root->addWidget(m_resultArea);
    // textEdited is emitted for the user's typing and not for setText(), so refresh() can fill the
    // field without coming back here. Deleting the whole text empties m_recognized, and refresh()
    // then shows the idle page in place of the field.
    connect(m_resultField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_recognized = text;
        refresh();
    });

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto button = [this](const char* name, ActionButton::Look look = ActionButton::Look::bordered) {
        auto* b = new ActionButton(look, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFontPoints(12);
        return b;
    };
    m_undo = button("undo");
    m_clear = button("clear");
    m_cancel = button("cancel");
    m_recognize = button("recognize", ActionButton::Look::prominent);
    m_recognize->setKeyEquivalent(QKeySequence(Qt::Key_Return)); // acts only while enabled
    m_recognizeSpinner = new Spinner(Spinner::Size::mini, m_recognize);
    auto* spinnerPlace = new QHBoxLayout(m_recognize);
    spinnerPlace->setContentsMargins(0, 0, 0, 0);
    spinnerPlace->addWidget(m_recognizeSpinner, 0, Qt::AlignCenter);
    m_insert = button("insert");
    buttons->addWidget(m_undo);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_recognize);
    buttons->addWidget(m_insert);
    root->addLayout(buttons);
    connect(m_undo, &QAbstractButton::clicked, this, &HandwritingPadView::undoStroke);
    connect(m_clear, &QAbstractButton::clicked, this, &HandwritingPadView::clearCanvas);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_recognize, &QAbstractButton::clicked, this, &HandwritingPadView::recognize);
    connect(m_insert, &QAbstractButton::clicked, this, &HandwritingPadView::insert);

    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &HandwritingPadView::retranslate);
    retranslate();
    // The keyboard starts on the ink, where no button takes Return from "识别公式".
    m_canvas->setFocus(Qt::OtherFocusReason);
}

HandwritingPadView::~HandwritingPadView() = default;

// Affects the next recognition only: one already running keeps its engine, because recognize()
// resolves it once at the start.
void HandwritingPadView::setEngineChoice(EngineChoice choice)
{
    if (m_engineChoice == choice)
        return;
    m_engineChoice = choice;
    rebuildEngineMenu();
}

// Works out the engine anew at each call. A named choice maps straight to its engine; automatic
// leaves the switch and asks the settings: the AI engine when a key is stored, otherwise the
// engine selected there. A key stored while the pad is open therefore counts for the next
// recognition.
EngineKind HandwritingPadView::resolvedEngine() const
{
    switch (m_engineChoice) {
    case EngineChoice::texo:
        return EngineKind::texo;
    case EngineChoice::ppformula:
        return EngineKind::ppformula;
    case EngineChoice::ai:
        return EngineKind::ai;
    case EngineChoice::automatic:
        break;
    }
    // The key as stored: a key of blanks counts, and the remote engine then reports it.
    return m_model.settings().aiConfiguration().apiKey.isEmpty() ? m_model.settings().engine() : EngineKind::ai;
}

void HandwritingPadView::setRecognized(const QString& text)
{
    m_recognized = text;
    refresh();
}

// Takes effect at the next recognize(); a recognition already running is still reported when it
// ends.
void HandwritingPadView::setRecognizer(Recognizer recognizer)
{
    m_recognizer = std::move(recognizer);
}

void HandwritingPadView::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// Drawing, undo and clear all change the ink through here. m_strokes refers to the opener's list,
// so the assignment writes to the ink that outlives this pad, and it has to come before refresh(),
// which reads the list to enable the buttons.
void HandwritingPadView::setStrokes(const QList<HandwritingStroke>& strokes)
{
    m_strokes = strokes;
    m_canvas->setStrokes(strokes);
    refresh();
}

void HandwritingPadView::undoStroke()
{
    if (m_busy || m_strokes.isEmpty())
        return;
    // Works on a copy, so that the shorter list reaches both the opener's list and the canvas
    // through setStrokes().
    QList<HandwritingStroke> fewer = m_strokes;
    fewer.removeLast();
    setStrokes(fewer);
    // The result was read from ink that has now changed, so it is dropped, corrections by hand
    // included. A newly drawn stroke, by contrast, leaves the result standing.
    setRecognized({});
}

void HandwritingPadView::clearCanvas()
{
    if (m_busy || m_strokes.isEmpty())
        return;
    // This cannot be undone: undoStroke() only removes the last stroke and keeps no history, so it
    // returns at once on an empty list.
    setStrokes({});
    setRecognized({});
}

// Finishes the ink, renders it, turns the pad busy and starts the engine. Turning hover writing
// off must stay ahead of the render: the finished stroke reaches m_strokes through strokesChanged,
// and the picture is drawn from that list.
void HandwritingPadView::recognize()
{
    if (m_busy || m_strokes.isEmpty())
        return;
    // Ends a Ctrl-held stroke still being written, so it is part of the picture.
    m_canvas->setHoverWriting(false);

    // The canvas's real size, so that ink anywhere on it reaches the picture.
    const QImage image = HandwritingRenderer::image(m_strokes, QSizeF(m_canvas->size()), HandwritingRenderer::padScale,
                                                    HandwritingRenderer::padPadding, HandwritingRenderer::padLineWidth);
    // Nothing has been changed for the recognition yet, so an earlier result stays and the pad is
    // not left busy.
    if (image.isNull()) {
        m_model.setErrorMessage(L(QStringLiteral("手写笔迹没画出来，请再写一次")));
        return;
    }
    const EngineKind engine = resolvedEngine();
    // Cleared before setBusy(), whose refresh() reads it. If the recognition fails or is
    // cancelled, the pad returns to the idle page and not to the older result.
    m_recognized.clear();
    setBusy(true);

    // Watched from the model, so that a failure still reaches the error alert after the pad
    // has closed; a result only ever lands on the pad that is still open.
    whenFinished(&m_model, m_recognizer(image, engine),
                 [model = &m_model, pad = QPointer(this)](const QFuture<RecognitionResult>& done) {
                     // There are two ways to end without a formula: no value at all means the work
                     // was cancelled and passes silently, while a value holding an error goes to
                     // the model's alert.
                     const std::optional<RecognitionResult> result = resultOf(done);
                     if (result && !*result)
                         model->setErrorMessage(result->error().localizedDescription());
                     // The guarded pointer covers a pad already deleted; m_closed covers one that
                     // was closed but whose deletion is still pending.
                     if (pad && !pad->m_closed)
                         pad->finishRecognition(result);
                 });
}

// Runs after success, failure and cancellation alike, so the pad does not stay busy. The text is
// stored first because setBusy() refreshes: with text the result page appears, without it the idle
// hint.
void HandwritingPadView::finishRecognition(const std::optional<RecognitionResult>& result)
{
    if (result && *result)
        m_recognized = (*result)->latex;
    setBusy(false);
}

void HandwritingPadView::insert()
{
    // The insert button is also enabled for a result of blanks, as refresh() does not trim; such a
    // text ends here and the pad stays open. A result of " x+1 " goes in as "x+1".
    const QString text = m_recognized.trimmed();
    if (text.isEmpty())
        return;
    if (m_editor)
        m_editor->insertRecognized(text);
    m_model.setStatusMessage(L(QStringLiteral("已插入手写公式")));
    // Typing goes on in the editor once this pad is gone.
    if (m_editor)
        m_editor->focusTextViewLater(focusDelay);
    accept();
}

// Accepting, rejecting and closing the visible dialog all pass through here. The flag is set
// before the base class acts, so a recognition that ends between closing and deletion is not
// applied to this pad.
void HandwritingPadView::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

// Recomputes the display from the ink, the hover state, the busy flag and the recognised text. It
// changes none of them, so it can be called again at will once the widgets exist.
void HandwritingPadView::refresh()
{
    const bool hasInk = !m_strokes.isEmpty();
    const bool hover = m_canvas->hoverWriting();

    // The glyph stands for the Control key the canvas watches.
    m_chip->setText(ShortcutText::native(hover ? L(QStringLiteral("⌃ 直写中")) : L(QStringLiteral("按住 ⌃ 直写")),
                                         ShortcutText::Control::heldKey));
    m_chip->setSymbol(hover ? QStringLiteral("hand.point.up.fill") : QStringLiteral("hand.point.up"), 10);
    m_chip->setTextColor(hover ? QColor(Qt::white) : Style::accent());
    m_chip->setFill(hover ? Style::accent() : Style::accent(0.12));

    // Ctrl-held writing takes precedence, so its hint shows even over ink. With ink and no hover
    // neither branch runs: the old text stays in the label, which is hidden below.
    if (hover) {
        m_canvasHint->setText(L(QStringLiteral("按住 Control 滑动即可书写 · 松开自动收笔")));
        m_canvasHint->setFont(Style::font(10.5));
        Style::setTextColor(m_canvasHint, Style::accent());
    } else if (!hasInk) {
        m_canvasHint->setText(L(QStringLiteral("在这里写下公式…")));
        m_canvasHint->setFont(Style::font(12));
        Style::setTextColor(m_canvasHint, Style::textTertiary());
    }
    m_canvasHint->setVisible(hover || !hasInk);
    m_canvasHint->adjustSize();

    // Busy takes precedence over a result, and a result over the idle hint.
    if (m_busy) {
        m_resultArea->setCurrentIndex(busyPage);
    } else if (!m_recognized.isEmpty()) {
        // Setting the text moves the cursor to the end. While the user corrects the middle of a
        // result, each edit comes through here with both texts already equal, and the check leaves
        // the cursor where it is.
        if (m_resultField->text() != m_recognized)
            m_resultField->setText(m_recognized);
        m_resultArea->setCurrentIndex(resultPage);
    } else {
        m_resultArea->setCurrentIndex(idlePage);
    }

    m_undo->setEnabled(hasInk && !m_busy);
    m_clear->setEnabled(hasInk && !m_busy);
    m_recognize->setEnabled(hasInk && !m_busy);
    // Depends on the text and not on the ink: a result can be inserted whenever there is one and
    // nothing is running.
    m_insert->setEnabled(!m_recognized.isEmpty() && !m_busy);
    // While busy the button shows a spinner in place of its title, at the same width.
    const QString title = L(QStringLiteral("识别公式"));
    // Measured at 12 points, the size given to the buttons when they were made; the two have to
    // change together.
    m_recognize->setMinimumContentWidth(QFontMetrics(Style::font(12)).horizontalAdvance(title));
    m_recognize->setText(m_busy ? QString() : title);
    m_recognizeSpinner->setVisible(m_busy);
}

// Rebuilt as a whole because both of its callers affect several items: a new choice moves the tick
// and the button's title, and a new language changes the titles.
void HandwritingPadView::rebuildEngineMenu()
{
    m_engineButton->setText(title(m_engineChoice));
    m_engineMenu->clear();
    for (EngineChoice choice : engineChoices()) {
        QAction* item = m_engineMenu->addAction(title(choice));
        item->setData(rawValue(choice));
        if (choice == m_engineChoice)
            item->setIcon(Symbols::icon(QStringLiteral("checkmark"), 12, Style::textPrimary()));
        connect(item, &QAction::triggered, this, [this, choice] { setEngineChoice(choice); });
    }
}

// Sets the texts that depend on the language alone, then lets rebuildEngineMenu() and refresh()
// redo those that also depend on state. The ink and the result are not touched, so the language
// can change in the middle of a correction.
void HandwritingPadView::retranslate()
{
    setWindowTitle(L(QStringLiteral("手写公式")));
    m_title->setText(L(QStringLiteral("手写公式")));
    m_subtitle->setText(L(QStringLiteral("按住拖动，或按住 Control 滑动书写")));
    m_chip->setToolTip(L(QStringLiteral("按住 Control 键时手指在画板上滑动即可书写，松开自动收笔；不按时仍可按住拖动")));
    m_engineButton->setToolTip(L(QStringLiteral("手写识别引擎；AI 对手写体最稳，混排识别可离线使用")));
    m_idleHint->setText(L(QStringLiteral("识别后可先改一改，再插进编辑区")));
    m_busyText->setText(L(QStringLiteral("正在识别手写公式…")));
    m_resultCaption->setText(L(QStringLiteral("识别结果（可修改）")));
    m_undo->setText(L(QStringLiteral("撤销一笔")));
    m_clear->setText(L(QStringLiteral("清空画布")));
    m_cancel->setText(L(QStringLiteral("取消")));
    m_insert->setText(L(QStringLiteral("插入编辑区")));
    rebuildEngineMenu();
    refresh();
}
