#include "editor/HandwritingPadView.h"

#include "editing/HandwritingRenderer.h"
#include "editor/HandwritingCanvasView.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "stores/AppSettings.h"
#include "stores/L10nSettings.h"

#include <QActionGroup>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Result area pages.
enum Page { idlePage, busyPage, resultPage };

QFont fontAt(const QWidget* widget, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPointSizeF(points * 72 / widget->logicalDpiY());
    font.setWeight(weight);
    return font;
}

QColor textAt(const QWidget* widget, qreal opacity)
{
    QColor color = widget->palette().color(QPalette::Text);
    color.setAlphaF(float(opacity));
    return color;
}

void setLook(QWidget* widget, qreal points, QFont::Weight weight, const QColor& color)
{
    widget->setFont(fontAt(widget, points, weight));
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

} // namespace

QList<HandwritingPadView::EngineChoice> HandwritingPadView::engineChoices()
{
    return {EngineChoice::automatic, EngineChoice::texo, EngineChoice::ppformula, EngineChoice::ai};
}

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
    return EngineKinds::title(*EngineKinds::fromRawValue(rawValue(choice)));
}

HandwritingPadView::HandwritingPadView(QList<HandwritingStroke>& strokes, AppModel& model, Editor editor,
                                       QWidget* parent)
    : QDialog(parent)
    , m_strokes(strokes)
    , m_model(model)
    , m_editor(std::move(editor))
    , m_recognizer([&model](const QImage& image, EngineKind kind) { return model.recognizeHandwritten(image, kind); })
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
    m_title = new QLabel(this);
    setLook(m_title, 14, QFont::DemiBold, textAt(this, 0.85));
    m_subtitle = new QLabel(this);
    setLook(m_subtitle, 11, QFont::Normal, textAt(this, 0.5));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    header->addSpacing(8);
    m_chip = new QLabel(this);
    m_chip->setObjectName(QStringLiteral("controlChip"));
    header->addWidget(m_chip, 0, Qt::AlignVCenter);
    m_engineButton = new QToolButton(this);
    m_engineButton->setObjectName(QStringLiteral("engineMenu"));
    m_engineButton->setAutoRaise(true);
    m_engineButton->setPopupMode(QToolButton::InstantPopup);
    m_engineButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setLook(m_engineButton, 10.5, QFont::Normal, textAt(this, 0.5));
    m_engineMenu = new QMenu(m_engineButton);
    m_engineButton->setMenu(m_engineMenu);
    header->addWidget(m_engineButton, 0, Qt::AlignVCenter);
    root->addLayout(header);

    // The canvas takes the pad's whole content width; the picture is rendered at that size.
    m_canvas = new HandwritingCanvasView(this);
    m_canvas->setFixedSize(fixedSize.width() - 2 * inset, 248);
    m_canvas->setStrokes(m_strokes);
    root->addWidget(m_canvas);
    m_canvasHint = new QLabel(m_canvas);
    m_canvasHint->setObjectName(QStringLiteral("canvasHint"));
    m_canvasHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_canvasHint->move(14, 12);
    connect(m_canvas, &HandwritingCanvasView::strokesChanged, this, &HandwritingPadView::setStrokes);
    connect(m_canvas, &HandwritingCanvasView::hoverWritingChanged, this, &HandwritingPadView::refresh);

    // Result area: one of the idle hint, the running recognition, the editable result.
    m_resultArea = new QStackedWidget(this);
    m_resultArea->setObjectName(QStringLiteral("resultArea"));
    m_idleHint = new QLabel(m_resultArea);
    setLook(m_idleHint, 10.5, QFont::Normal, textAt(this, 0.26));
    m_idleHint->setMinimumHeight(30);
    m_resultArea->addWidget(m_idleHint);
    m_busyText = new QLabel(m_resultArea);
    setLook(m_busyText, 11, QFont::Normal, textAt(this, 0.5));
    m_busyText->setMinimumHeight(30);
    m_resultArea->addWidget(m_busyText);
    auto* resultPane = new QWidget(m_resultArea);
    auto* resultColumn = new QVBoxLayout(resultPane);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(4);
    m_resultCaption = new QLabel(resultPane);
    setLook(m_resultCaption, 10, QFont::Normal, textAt(this, 0.26));
    m_resultField = new QLineEdit(resultPane);
    m_resultField->setObjectName(QStringLiteral("result"));
    m_resultField->setPlaceholderText(QStringLiteral("LaTeX"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(12.0 * 72 / logicalDpiY());
    m_resultField->setFont(mono);
    resultColumn->addWidget(m_resultCaption);
    resultColumn->addWidget(m_resultField);
    m_resultArea->addWidget(resultPane);
    root->addWidget(m_resultArea);
    connect(m_resultField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_recognized = text;
        refresh();
    });

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_undo = button("undo");
    m_clear = button("clear");
    m_cancel = button("cancel");
    m_recognize = button("recognize");
    m_recognize->setDefault(true); // Return, while it is enabled
    m_insert = button("insert");
    buttons->addWidget(m_undo);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_recognize);
    buttons->addWidget(m_insert);
    root->addLayout(buttons);
    connect(m_undo, &QPushButton::clicked, this, &HandwritingPadView::undoStroke);
    connect(m_clear, &QPushButton::clicked, this, &HandwritingPadView::clearCanvas);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_recognize, &QPushButton::clicked, this, &HandwritingPadView::recognize);
    connect(m_insert, &QPushButton::clicked, this, &HandwritingPadView::insert);

    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &HandwritingPadView::retranslate);
    retranslate();
}

HandwritingPadView::~HandwritingPadView() = default;

void HandwritingPadView::setEngineChoice(EngineChoice choice)
{
    if (m_engineChoice == choice)
        return;
    m_engineChoice = choice;
    rebuildEngineMenu();
}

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

void HandwritingPadView::setRecognizer(Recognizer recognizer)
{
    m_recognizer = std::move(recognizer);
}

void HandwritingPadView::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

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
    QList<HandwritingStroke> fewer = m_strokes;
    fewer.removeLast();
    setStrokes(fewer);
    setRecognized({});
}

void HandwritingPadView::clearCanvas()
{
    if (m_busy || m_strokes.isEmpty())
        return;
    setStrokes({});
    setRecognized({});
}

void HandwritingPadView::recognize()
{
    if (m_busy || m_strokes.isEmpty())
        return;
    // Ends a Ctrl-held stroke still being written, so it is part of the picture.
    m_canvas->setHoverWriting(false);

    // The canvas's real size, so that ink anywhere on it reaches the picture.
    const QImage image = HandwritingRenderer::image(m_strokes, QSizeF(m_canvas->size()), HandwritingRenderer::padScale,
                                                    HandwritingRenderer::padPadding, HandwritingRenderer::padLineWidth);
    if (image.isNull()) {
        m_model.setErrorMessage(L(QStringLiteral("手写笔迹没画出来，请再写一次")));
        return;
    }
    const EngineKind engine = resolvedEngine();
    m_recognized.clear();
    setBusy(true);

    // The watcher lives with the model, so that a failure still reaches the error alert
    // after the pad has closed; a result only ever lands on the pad that is still open.
    auto* watcher = new QFutureWatcher<RecognitionResult>(&m_model);
    connect(watcher, &QFutureWatcherBase::finished, &m_model, [watcher, model = &m_model, pad = QPointer(this)] {
        watcher->deleteLater();
        const QFuture<RecognitionResult> future = watcher->future();
        std::optional<RecognitionResult> result;
        if (!future.isCanceled() && future.resultCount() > 0)
            result = future.result();
        if (result && !*result)
            model->setErrorMessage(result->error().localizedDescription());
        if (pad && !pad->m_closed)
            pad->finishRecognition(result);
    });
    watcher->setFuture(m_recognizer(image, engine));
}

void HandwritingPadView::finishRecognition(const std::optional<RecognitionResult>& result)
{
    if (result && *result)
        m_recognized = (*result)->latex;
    setBusy(false);
}

void HandwritingPadView::insert()
{
    const QString text = m_recognized.trimmed();
    if (text.isEmpty())
        return;
    if (m_editor.insertRecognized)
        m_editor.insertRecognized(text);
    m_model.setStatusMessage(L(QStringLiteral("已插入手写公式")));

    // Typing goes on in the editor once this pad is gone.
    if (QPointer<QWidget> view = m_editor.textView ? m_editor.textView() : nullptr) {
        QTimer::singleShot(focusDelay, view, [view] {
            if (view && view->window()->isVisible())
                view->setFocus(Qt::OtherFocusReason);
        });
    }
    accept();
}

void HandwritingPadView::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

void HandwritingPadView::refresh()
{
    const bool hasInk = !m_strokes.isEmpty();
    const bool hover = m_canvas->hoverWriting();

    m_chip->setText(hover ? L(QStringLiteral("⌃ 直写中")) : L(QStringLiteral("按住 ⌃ 直写")));
    const QColor accent = palette().color(QPalette::Highlight);
    QColor tint = accent;
    tint.setAlphaF(0.12f);
    m_chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 4px 7px; }")
                              .arg(hover ? QStringLiteral("white") : accent.name(QColor::HexArgb),
                                   (hover ? accent : tint).name(QColor::HexArgb)));
    m_chip->setFont(fontAt(this, 10.5, QFont::Medium));

    if (hover) {
        m_canvasHint->setText(L(QStringLiteral("按住 Control 滑动即可书写 · 松开自动收笔")));
        setLook(m_canvasHint, 10.5, QFont::Normal, accent);
    } else if (!hasInk) {
        m_canvasHint->setText(L(QStringLiteral("在这里写下公式…")));
        setLook(m_canvasHint, 12, QFont::Normal, textAt(this, 0.26));
    }
    m_canvasHint->setVisible(hover || !hasInk);
    m_canvasHint->adjustSize();

    if (m_busy) {
        m_resultArea->setCurrentIndex(busyPage);
    } else if (!m_recognized.isEmpty()) {
        if (m_resultField->text() != m_recognized)
            m_resultField->setText(m_recognized);
        m_resultArea->setCurrentIndex(resultPage);
    } else {
        m_resultArea->setCurrentIndex(idlePage);
    }

    m_undo->setEnabled(hasInk && !m_busy);
    m_clear->setEnabled(hasInk && !m_busy);
    m_recognize->setEnabled(hasInk && !m_busy);
    m_recognize->setText(m_busy ? QStringLiteral("…") : L(QStringLiteral("识别公式")));
    m_insert->setEnabled(!m_recognized.isEmpty() && !m_busy);
}

void HandwritingPadView::rebuildEngineMenu()
{
    m_engineButton->setText(title(m_engineChoice) + QStringLiteral("  ⌃⌄"));
    m_engineMenu->clear();
    auto* group = new QActionGroup(m_engineMenu);
    for (EngineChoice choice : engineChoices()) {
        QAction* action = m_engineMenu->addAction(title(choice));
        action->setCheckable(true);
        action->setChecked(choice == m_engineChoice);
        action->setData(rawValue(choice));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { setEngineChoice(choice); });
    }
}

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
