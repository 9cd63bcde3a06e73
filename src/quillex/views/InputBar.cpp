/*
 * Provides the row of buttons above the editor that starts notes, takes in pictures and sends the
 * formula out. Clicks go to the model's helper objects, and the model's signals come back to set
 * what is enabled, whether the spinner shows and what the Word button says. Texts are set apart
 * from construction, so a change of language or settings can run that step again.
 */
#include "views/InputBar.h"

#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/FormulaExporter.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "model/WordHandoffPublisher.h"
#include "model/WordInsertion.h"
#include "stores/AppSettings.h"
#include "ui/ActionButton.h"
#include "ui/ShortcutText.h"
#include "ui/Spinner.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace {

ActionButton* makeButton(ActionButton::Look look, const QString& name, const QString& symbol, QWidget* parent)
{
    auto* button = new ActionButton(look, parent);
    button->setObjectName(name);
    button->setSymbol(symbol);
    button->setFontPoints(12);
    return button;
}

} // namespace

InputBar::InputBar(AppModel& model, EditorSeam::Controller& editor, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(editor)
{
    // The fixed vertical policy holds the bar at its hinted height, so spare height goes to the
    // rows that can stretch.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    using Look = ActionButton::Look;
    m_new = makeButton(Look::bordered, QStringLiteral("newButton"), QStringLiteral("plus"), this);
    // Replaces the regular weight that makeButton has just set.
    m_new->setFontPoints(12, Style::Weight::medium);
    m_capture = makeButton(Look::prominent, QStringLiteral("captureButton"), QStringLiteral("viewfinder"), this);
    m_capture->setFontPoints(12, Style::Weight::medium);
    m_capture->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    m_paste = makeButton(Look::bordered, QStringLiteral("pasteButton"), QStringLiteral("doc.on.clipboard"), this);
    m_paste->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    m_open = makeButton(Look::bordered, QStringLiteral("openButton"), QStringLiteral("photo.badge.plus"), this);
    m_open->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_spinner = new Spinner(Spinner::Size::small, this);
    m_palette = makeButton(Look::bordered, QStringLiteral("paletteButton"), QStringLiteral("square.grid.2x2"), this);
    m_copy = makeButton(Look::bordered, QStringLiteral("copyButton"), QStringLiteral("doc.on.doc"), this);
    m_copy->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_word = makeButton(Look::prominent, QStringLiteral("wordButton"), QStringLiteral("w.square.fill"), this);
    m_word->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 9);
    row->setSpacing(6);
    row->addWidget(m_new);
    row->addWidget(m_capture);
    row->addWidget(m_paste);
    row->addWidget(m_open);
    row->addSpacing(2);
    row->addWidget(m_spinner);
    // The stretch pushes the palette, copy and Word buttons to the right edge, away from the input
    // buttons.
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_palette);
    row->addWidget(m_copy);
    row->addWidget(m_word);

    connect(m_new, &QAbstractButton::clicked, this, [this] { newNote(m_model, m_editor); });
    connect(m_capture, &QAbstractButton::clicked, this, [this] { m_model.pictureReader().captureRegion(); });
    connect(m_paste, &QAbstractButton::clicked, this, [this] { m_model.pictureReader().pasteFromClipboard(); });
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_model.pictureReader().openFilePanel(); });
    connect(m_palette, &QAbstractButton::clicked, this, [this] {
        // Must come before the model is changed: the root view notes the request and uses it up
        // when the palette change arrives. In the other order this change would jump and the next
        // one would slide.
        emit paletteMotionRequested();
        m_model.setShowFormulaPalette(!m_model.showFormulaPalette());
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_model.exporter().copyLatex(false); });
    connect(m_word, &QAbstractButton::clicked, this, [this] {
        // The mode is read at the click, so one connection serves both of the button's roles.
        if (m_model.editingFromWord())
            m_model.wordHandoff().saveEditedFormulaToWord();
        else
            m_model.wordInsertion().insertIntoWord();
    });

    connect(&model, &AppModel::latexChanged, this, &InputBar::refresh);
    connect(&model, &AppModel::isRecognizingChanged, this, &InputBar::refresh);
    connect(&model, &AppModel::editingFromWordChanged, this, &InputBar::refreshWordButton);
    // The capture tooltip names the recorded hot key.
    connect(&model.settings(), &AppSettings::changed, this, &InputBar::retranslate);
    // The signals above report only changes, so both calls are needed for the first state: this
    // one sets the texts, refresh the enabled buttons and the spinner.
    retranslate();
    refresh();
}

// Static, working only on its arguments, so it can be called without an input bar.
void InputBar::newNote(AppModel& model, EditorSeam::Controller& editor)
{
    model.noteSession().newNote();
    // The zero timer moves the focus after the current event, such as the button click, has been
    // handled. With the controller as context, the call is dropped if the controller is destroyed
    // first, so the captured reference stays valid.
    QTimer::singleShot(0, &editor, [&editor] {
        // Asked for when the timer fires, as the text view may have changed or gone since the
        // click.
        QPointer<QWidget> view = EditorSeam::textView(editor);
        // A window that is not visible is left alone; the note is still new, but no focus is set.
        if (view && view->window() && view->window()->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });
}

QList<QWidget*> InputBar::tabStops() const
{
    // Listed in the row's left-to-right order; the spinner is left out because it is only an
    // indicator.
    return {m_new, m_capture, m_paste, m_open, m_palette, m_copy, m_word};
}

void InputBar::refresh()
{
    // With an empty formula there is nothing to copy or insert, so both output buttons follow this
    // one test.
    const bool hasLatex = !m_model.latex().isEmpty();
    m_copy->setEnabled(hasLatex);
    m_word->setEnabled(hasLatex);
    m_spinner->setVisible(m_model.isRecognizing());
}

// Symbol, text and tooltip change together with the editing mode. It is separate from refresh
// because it also depends on the language, so retranslate calls it as well.
void InputBar::refreshWordButton()
{
    if (m_model.editingFromWord()) {
        m_word->setSymbol(QStringLiteral("arrow.uturn.backward.square"));
        m_word->setText(L(QStringLiteral("保存到 Word")));
        m_word->setToolTip(ShortcutText::native(L(QStringLiteral("替换 Word 里正在编辑的那条公式（⇧⌘W）。直接关窗口也会自动保存并切回 Word"))));
    } else {
        m_word->setSymbol(QStringLiteral("w.square.fill"));
        m_word->setText(L(QStringLiteral("插入 Word")));
        m_word->setToolTip(ShortcutText::native(L(QStringLiteral("Word 原生公式，在 Word 里点它就能回到这里改（⇧⌘W）"))));
    }
}

void InputBar::retranslate()
{
    m_new->setText(L(QStringLiteral("新建")));
    m_new->setToolTip(ShortcutText::native(L(QStringLiteral("新建一条公式记录（⌘N）"))));
    m_capture->setText(L(QStringLiteral("截图")));
    // Joined first, then looked up: the sentence template carries the hot key into English.
    m_capture->setToolTip(
        ShortcutText::native(L(QStringLiteral("框选屏幕上的公式并识别（") + m_model.settings().hotkeyDisplay() + QStringLiteral("）"))));
    // These templates write the shortcuts with Mac key signs; they are looked up first, then
    // ShortcutText::native is applied to the translated sentence.
    m_paste->setToolTip(ShortcutText::native(L(QStringLiteral("把剪贴板里的图片识别成公式（⌘V，编辑框里也能直接粘）"))));
    m_open->setToolTip(ShortcutText::native(L(QStringLiteral("上传本地图片并识别（⌘O），也可以直接拖进来"))));
    m_palette->setToolTip(ShortcutText::native(L(QStringLiteral("符号与结构面板（⌘⌥E）"))));
    m_copy->setToolTip(ShortcutText::native(L(QStringLiteral("复制 LaTeX（⇧⌘C）"))));
    // The Word button's wording depends on the mode as well as the language, so it is left to the
    // method that knows both.
    refreshWordButton();
}
