/*
 * Builds one window view over an AppModel and keeps the two in step by signals. Buttons and drops
 * pass requests to the model or the objects it hands out, and nothing is returned to the view
 * directly: results come back as change signals that refresh the labels, the picture, the preview
 * or the error box. The constructor wires this up first and then reads the model's present state
 * once, since signals report only later changes. Button texts come from a static table that is
 * matched by index, so they can be set again when the language changes.
 */
#include "PlainMainView.h"

#include "editor/FormulaEditorController.h"
#include "editor/FormulaEditorView.h"
#include "editor/FormulaPaletteBar.h"
#include "editor/FormulaTextView.h"
#include "editor/LaTeXTextEditor.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/FormulaExporter.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "model/RecognitionRun.h"
#include "render/PreviewController.h"
#include "render/PreviewStylePanel.h"
#include "stores/L10nSettings.h"
#include "web/MathPreviewView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// A plain function pointer takes only lambdas without captures, so an action gets the model as its
// argument.
struct Button
{
    const char* title;
    void (*run)(AppModel&);
};

// The order here is the order on screen, and retranslate() relies on it to find the title of each
// button.
const Button buttons[] = {
    {"截图识别", [](AppModel& m) { m.pictureReader().captureRegion(); }},
    {"打开图片…", [](AppModel& m) { m.pictureReader().openFilePanel(); }},
    {"粘贴图片并识别", [](AppModel& m) { m.pictureReader().pasteFromClipboard(); }},
    {"重新识别", [](AppModel& m) { m.recognition().recognize(); }},
    {"复制 LaTeX", [](AppModel& m) { m.exporter().copyLatex(false); }},
    {"新建公式", [](AppModel& m) { m.noteSession().newNote(); }},
};

QFont pixelFont(int pixels, bool monospace = false)
{
    QFont font = monospace ? QFont(QStringLiteral("monospace")) : QFont();
    if (monospace)
        font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// The model is held by reference and must outlive the view. Child widgets belong to their Qt
// parents, so there is no destructor work here.
PlainMainView::PlainMainView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Widgets refuse drops by default; without this neither drag handler below would be called.
    setAcceptDrops(true);

    auto* bar = new QHBoxLayout;
    for (const Button& b : buttons) {
        auto* button = new QPushButton(this);
        // Copies the function pointer into the lambda, so the click does not depend on the loop
        // variable.
        connect(button, &QPushButton::clicked, this, [this, run = b.run] { run(m_model); });
        bar->addWidget(button);
        m_buttons.append(button);
    }
    bar->addStretch(1);
    m_engine = new QLabel(this);
    m_engine->setFont(pixelFont(13));
    bar->addWidget(m_engine);

    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumHeight(140);
    m_picture->setMaximumHeight(220);
    m_picture->setStyleSheet(QStringLiteral("QLabel { background: palette(base); border: 1px solid palette(mid); }"));
    m_source = new QLabel(this);
    m_source->setFont(pixelFont(12));

    // The formula editor, bound to the model's LaTeX, and its symbol palette under the split.
    auto* formulaEditor = new FormulaEditorController(this);
    // The editor pane and the symbol palette get the same controller, which ties them to one
    // formula editor.
    auto* editorPane = new FormulaEditorView(model, *formulaEditor, this);
    m_editor = editorPane->textEditor()->textView();
    auto* palette = new FormulaPaletteBar(model, *formulaEditor, this);

    auto* previewPane = new QWidget(this);
    auto* preview = new MathPreviewView(&model.preview(), previewPane);
    preview->setObjectName(QStringLiteral("previewPane"));

    // The style of rendered formulas, edited in a popup from the preview pane and bound
    // to the model both ways (the model stores it and restyles the preview).
    m_styleButton = new QToolButton(previewPane);
    m_styleButton->setObjectName(QStringLiteral("previewStyleButton"));
    m_styleButton->setText(QStringLiteral("Aa"));
    m_styleButton->setAutoRaise(true);
    m_styleButton->setPopupMode(QToolButton::InstantPopup);
    auto* styleMenu = new QMenu(m_styleButton);
    m_stylePanel = new PreviewStylePanel(model.previewStyle(), styleMenu);
    auto* styleAction = new QWidgetAction(styleMenu);
    // The action takes ownership of the panel, and the menu owns the action.
    styleAction->setDefaultWidget(m_stylePanel);
    styleMenu->addAction(styleAction);
    m_styleButton->setMenu(styleMenu);
    connect(m_stylePanel, &PreviewStylePanel::styleChanged, this,
            [this](const PreviewStyle& style) { m_model.setPreviewStyle(style); });
    connect(&model, &AppModel::previewStyleChanged, this,
            [this] { m_stylePanel->setStyle(m_model.previewStyle()); });

    auto* paneLayout = new QVBoxLayout(previewPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto* paneBar = new QHBoxLayout;
    paneBar->addStretch(1);
    paneBar->addWidget(m_styleButton);
    paneLayout->addLayout(paneBar);
    paneLayout->addWidget(preview, 1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(editorPane);
    split->addWidget(previewPane);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    m_status = new QLabel(this);
    m_status->setFont(pixelFont(12));
    m_status->setObjectName(QStringLiteral("statusLine"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    // Picture and split share spare height 2 to 5, but the picture stops at its maximum of 220
    // pixels, so a tall window gives the rest to the split.
    layout->addWidget(m_picture, 2);
    layout->addWidget(m_source);
    layout->addWidget(split, 5);
    layout->addWidget(palette);
    layout->addWidget(m_status);

    // The preview follows every change of the formula; typing is debounced.
    connect(&model, &AppModel::latexChanged, this, [this] { m_model.renderPreview(); });
    connect(&model, &AppModel::imageChanged, this, &PlainMainView::showPicture);
    connect(&model, &AppModel::imageSourceChanged, this, [this] { m_source->setText(m_model.imageSource()); });
    connect(&model, &AppModel::statusMessageChanged, this, [this] { m_status->setText(m_model.statusMessage()); });
    connect(&model, &AppModel::lastEngineNameChanged, this, [this] { m_engine->setText(m_model.lastEngineName()); });
    connect(&model, &AppModel::errorMessageChanged, this, &PlainMainView::showError);
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &PlainMainView::retranslate);

    retranslate();
    model.renderPreview();
    showPicture();
    m_source->setText(model.imageSource());
    m_status->setText(model.statusMessage());
    m_engine->setText(model.lastEngineName());
}

void PlainMainView::retranslate()
{
    // Button i was made from table row i. A single & in a button text marks a shortcut letter and
    // is not drawn, so a title "A&B" is set as "A&&B" to show as "A&B".
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setText(L(QString::fromUtf8(buttons[i].title)).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_styleButton->setToolTip(L(QStringLiteral("文字样式：字号、颜色、字母与数字的斜体/粗体")));
}

void PlainMainView::showPicture()
{
    const QImage& image = m_model.image();
    if (image.isNull()) {
        // An empty pixmap clears the picture shown before.
        m_picture->setPixmap(QPixmap());
        return;
    }
    // Leaves 8 pixels free each way. With contents of 600 x 200 the room is 592 x 192, and a
    // picture of 1184 x 192 shrinks to 592 x 96; one that fits keeps its size and is never
    // enlarged.
    const QSize room = m_picture->contentsRect().size() - QSize(8, 8);
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.width() > room.width() || pixmap.height() > room.height())
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_picture->setPixmap(pixmap);
}

void PlainMainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Fits the picture again from the model's full image, not from the scaled pixmap, so shrinking
    // and regrowing the window loses no detail.
    showPicture();
}

void PlainMainView::showError()
{
    const auto message = m_model.errorMessage();
    // One box at a time. The test for no message also ends the call that follows when closing the
    // box clears the error.
    if (!message || m_showingError)
        return;
    m_showingError = true;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillex"), *message, QMessageBox::Ok, window());
    // The box outlives this function, so it deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] {
        m_showingError = false;
        m_model.setErrorMessage(std::nullopt);
    });
    // Returns at once instead of waiting for the user, which is why the flag is reset in the
    // finished handler.
    box->open();
}

void PlainMainView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // URLs are accepted here without looking at them; dropEvent() sorts out which are local files.
    if (data->hasImage() || data->hasUrls())
        event->acceptProposedAction();
}

void PlainMainView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Files go before picture data, as a drag may carry both. The first local file wins: of a web
    // address, a.png and b.png, only a.png is loaded.
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                m_model.pictureReader().loadFile(url);
                event->acceptProposedAction();
                return;
            }
        }
    }
    // Reached when no URL was a local file, as with a picture dragged out of a web page that
    // brings its pixels along.
    if (data->hasImage()) {
        m_model.pictureReader().loadPictureData(data, LocalText::of(QStringLiteral("拖入的图片")));
        event->acceptProposedAction();
    }
}
