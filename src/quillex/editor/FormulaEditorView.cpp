/*
 * Keeps a LaTeX text editor and the model's LaTeX equal in both directions and reports on the text
 * in a footer below it. A user edit runs from the text editor to the model, whose change signal
 * then refreshes the editor and the status line; a change from elsewhere enters at that same
 * signal. Status text, language, the handwriting button and the footer's width all end in one
 * fitting step that decides how many template buttons stay visible. The controller is held weakly
 * and checked before use, while the model is a plain reference and must outlive the view.
 */
#include "editor/FormulaEditorView.h"

#include "core/Graphemes.h"
#include "editor/FormulaEditorController.h"
#include "editor/FormulaTextView.h"
#include "editor/IssueLine.h"
#include "editor/LaTeXTextEditor.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/PictureReader.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/LineBreaks.h"
#include "ui/ShortcutText.h"
#include "ui/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr int footerHeight = 28;

// The footer's ground: the primary colour at a faint opacity.
class Footer : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Style::primary(0.028));
    }
};

} // namespace

// Built on first use and kept from then on, so the returned reference stays valid. The order
// matters: button i is made from entry i, and retranslate() looks up its label by the same index.
// The selection fills $1, so applying the fraction to a selected x puts x in the numerator.
const QList<FormulaEditorView::QuickTemplate>& FormulaEditorView::quickTemplates()
{
    static const QList<QuickTemplate> templates = {
        {u"a\u2044b", u"分式", uR"(\frac{$1}{$2}$0)"},
        {u"√", u"根号", uR"(\sqrt{$1}$0)"},
        {u"xⁿ", u"上标", uR"(^{$1}$0)"},
        {u"xₙ", u"下标", uR"(_{$1}$0)"},
        {u"∑", u"求和", uR"(\sum_{$1}^{$2}$0)"},
        {u"∫", u"积分", uR"(\int_{$1}^{$2}$0)"},
    };
    return templates;
}

FormulaEditorView::FormulaEditorView(AppModel& model, FormulaEditorController& editor, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_controller(&editor)
{
    setObjectName(QStringLiteral("formulaEditorView"));

    m_editor = new LaTeXTextEditor(editor, this);
    // The weak pointer makes the handler return false once the model is gone, instead of using a
    // dead reference.
    m_editor->setImagePasteHandler([model = QPointer<AppModel>(&model)] {
        return model && model->pictureReader().pasteImageFromClipboard();
    });
    FormulaTextView* view = m_editor->textView();
    QPalette ground = view->palette();
    ground.setColor(QPalette::Base, Style::textBackground());
    view->setPalette(ground);

    // The hint lies over the text view and lets every click through to it.
    m_hint = new QLabel(view->viewport());
    m_hint->setObjectName(QStringLiteral("editorHint"));
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Style::setFont(m_hint, 12);
    Style::setTextColor(m_hint, Style::textTertiary());
    // No layout manages the hint, so the viewport's resize events are what makes it wrap anew.
    view->viewport()->installEventFilter(this);

    auto* divider = new Divider(Qt::Horizontal, this);
    divider->setOverlay(0.06);

    auto* footer = new Footer(this);
    m_footer = footer;
    footer->setObjectName(QStringLiteral("editorFooter"));
    // A fixed height keeps the text view above from changing size when the status line swaps its
    // widgets.
    footer->setFixedHeight(footerHeight);
    footer->installEventFilter(this);
    auto* row = new QHBoxLayout(footer);
    m_footerRow = row;
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(5);

    const auto pill = [&](const char* symbol, const char* name) {
        auto* button = new ActionButton(ActionButton::Look::plain, footer);
        button->setObjectName(QString::fromLatin1(name));
        button->setFontPoints(10.5, Style::Weight::medium);
        button->setSymbol(QString::fromLatin1(symbol), 10);
        button->setSpacing(3);
        button->setContentColor(Style::accent());
        button->setPadding(QMargins(6, 3, 6, 3));
        button->setCornerRadius(5);
        button->setFill(Style::accent(0.12));
        row->addWidget(button);
        return button;
    };
    m_paletteSwitch = pill("square.grid.2x2", "paletteSwitch");
    // The signal goes out before the flip, so a listener can prepare while the palette is still in
    // its old state. The button's own look follows from the model's change signal, not from the
    // click.
    connect(m_paletteSwitch, &QAbstractButton::clicked, this, [this] {
        emit paletteMotionRequested();
        m_model.setShowFormulaPalette(!m_model.showFormulaPalette());
    });
    m_handwriting = pill("pencil.tip", "handwritingButton");
    m_handwriting->hide();
    connect(m_handwriting, &QAbstractButton::clicked, this, [this] {
        if (m_openHandwriting)
            m_openHandwriting();
    });

    m_templateRule = new Divider(Qt::Vertical, footer);
    m_templateRule->setFixedHeight(13);
    row->addWidget(m_templateRule);

    for (const QuickTemplate& quick : quickTemplates()) {
        auto* button = new ActionButton(ActionButton::Look::plain, footer);
        button->setFontPoints(11);
        button->setFont(Style::monospaceFont(11));
        button->setText(QString::fromUtf16(quick.glyph));
        button->setContentColor(Style::textSecondary());
        button->setMinimumContentWidth(18);
        button->setPadding(QMargins(1, 3, 1, 3));
        const QString snippet = QString::fromUtf16(quick.snippet);
        // The snippet is captured by value, since the lambda outlives this loop.
        connect(button, &QAbstractButton::clicked, this, [this, snippet] {
            if (m_controller)
                m_controller->insert(snippet);
        });
        row->addWidget(button);
        m_quickButtons.append(button);
    }
    row->addSpacing(4);
    row->addStretch(1);

    m_issue = new IssueLine(footer);
    m_issue->setObjectName(QStringLiteral("issueLine"));
    connect(m_issue, &QAbstractButton::clicked, this, &FormulaEditorView::jumpToIssue);
    row->addWidget(m_issue);
    m_statusText = new ElidedLabel(footer);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setFont(Style::font(10));
    m_statusText->setTextColor(Style::textTertiary());
    m_statusText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_statusText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_editor, 1);
    layout->addWidget(divider);
    layout->addWidget(footer);

    // Slots run in the order they were connected, so a model change reaches the editor first and
    // the status line second. The stop count has its own signal because it can change while the
    // text stays the same, as when Tab moves the caret.
    connect(m_editor, &LaTeXTextEditor::textEdited, this, &FormulaEditorView::editorEdited);
    connect(&model, &AppModel::latexChanged, this, &FormulaEditorView::showModelLatex);
    connect(&model, &AppModel::latexChanged, this, &FormulaEditorView::refreshStatus);
    connect(&model, &AppModel::showFormulaPaletteChanged, this, &FormulaEditorView::refreshPaletteSwitch);
    connect(&editor, &FormulaEditorController::pendingPlaceholdersChanged, this, &FormulaEditorView::refreshStatus);
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &FormulaEditorView::retranslate);

    // These come last because they need the widgets made above: retranslate() places the hint and
    // fits the footer, and showModelLatex() loads the LaTeX and decides whether the hint shows.
    retranslate();
    refreshPaletteSwitch();
    showModelLatex();
}

void FormulaEditorView::setHandwritingHandler(std::function<void()> open)
{
    // An empty function takes the button away again. Either way the width the row needs changes,
    // so the templates are fitted anew.
    m_openHandwriting = std::move(open);
    m_handwriting->setVisible(bool(m_openHandwriting));
    fitFooter();
}

void FormulaEditorView::retranslate()
{
    m_hint->setText(LineBreaks::keepingQuotesWhole(ShortcutText::native(
        L(QStringLiteral("直接输入 LaTeX；也可以按 ⌘V 粘一张公式截图，或用上方「截图 / 上传」")))));
    m_paletteSwitch->setText(L(QStringLiteral("公式面板")));
    m_paletteSwitch->setToolTip(ShortcutText::native(L(QStringLiteral("符号与结构面板（⌘⌥E）：点一下插到光标处"))));
    m_handwriting->setText(L(QStringLiteral("手写")));
    m_handwriting->setToolTip(L(QStringLiteral("用鼠标手写公式，识别后插入光标处")));
    for (int i = 0; i < m_quickButtons.size(); ++i) {
        // Read out by what it makes, not by its glyph.
        m_quickButtons[i]->setToolTip(L(QString::fromUtf16(quickTemplates()[i].label)));
        m_quickButtons[i]->setAccessibleName(m_quickButtons[i]->toolTip());
    }
    // Another language may wrap to another height, and the status line is put together from
    // translated pieces, so both are worked out again.
    placeHint();
    refreshStatus();
}

void FormulaEditorView::showModelLatex()
{
    // Also runs after the user's own typing, since that changes the model too. The write-back
    // below happens only while the two texts differ, so the exchange ends once the model holds the
    // editor's form.
    m_editor->setText(m_model.latex());
    // LaTeX from outside with other line breaks is stored once in the editor's form.
    if (m_editor->text() != m_model.latex())
        m_model.setLatex(m_editor->text());
    m_hint->setVisible(m_editor->text().isEmpty());
}

void FormulaEditorView::editorEdited(const QString& text)
{
    // The model's side of the binding saves the note.
    m_hint->setVisible(text.isEmpty());
    // A snippet, a library formula or a handwriting result comes whole, not typed.
    const bool inserted = m_controller && m_controller->isInserting();
    // Text the model already holds is not sent back. isInserting() is true only during the
    // controller's own edit, so it has to be read here, while the edit is being reported.
    if (text != m_model.latex())
        m_model.setLatex(text, inserted ? AppModel::LatexChange::set : AppModel::LatexChange::typed);
}

void FormulaEditorView::refreshPaletteSwitch()
{
    // Drawn stronger while the palette shows, whoever opened it.
    m_paletteSwitch->setFill(Style::accent(m_model.showFormulaPalette() ? 0.22 : 0.12));
}

void FormulaEditorView::refreshStatus()
{
    const QString text = m_model.latex();
    const QList<FormulaIssue> issues = FormulaCheck::issues(text);
    // Cleared first, so that a text without findings leaves no old range for jumpToIssue().
    m_firstIssue.reset();
    if (!issues.isEmpty()) {
        m_firstIssue = issues.first();
        // One finding shows its message alone; with three, the first message is followed by a note
        // giving the total of 3. The colour follows the first finding, whatever the severity of
        // the later ones.
        const QString message = issues.size() == 1
            ? issues.first().message
            : L(issues.first().message + QStringLiteral("（共 ") + QString::number(issues.size()) + QStringLiteral(" 处）"));
        m_issue->setIssue(message, issues.first().severity == FormulaIssue::Severity::warning ? Style::orange()
                                                                                               : Style::red());
        // The whole message, also where the footer cuts it.
        m_issue->setToolTip(message + u'\n' + L(QStringLiteral("点一下跳到出问题的位置")));
        m_issue->show();
        m_statusText->hide();
        fitFooter();
        return;
    }
    // With the controller gone the count is taken as 0, and the line falls through to the
    // character count.
    const int pending = m_controller ? m_controller->pendingPlaceholders() : 0;
    if (pending > 0) {
        m_statusText->setText(L(QStringLiteral("Tab 跳到下一个空位（还剩 ") + QString::number(pending)
                                + QStringLiteral(" 个）")));
    } else {
        m_statusText->setText(L(QString::number(Graphemes::countOf(text)) + QStringLiteral(" 字符")));
    }
    m_statusText->setToolTip(m_statusText->text());
    m_issue->hide();
    m_statusText->show();
    fitFooter();
}

// Starts from the templates visible now and moves one at a time. If 3 of 6 show and there is room
// for 4, it tries 4, keeps it, tries 5, finds that too wide and goes back to 4. If 6 show and the
// row is too wide, it hides the last and measures again, down to none. The visible ones stay an
// unbroken run from the first, which the count below depends on.
void FormulaEditorView::fitFooter()
{
    // The status line has the room first: the quick templates give way, the last one first,
    // until its whole text fits; only after them is the text cut.
    const int room = m_footer->width();
    const auto fits = [&] {
        // A layout caches its size hint; without this the measure could still describe the row as
        // it was before the last show or hide.
        m_footerRow->invalidate();
        return m_footerRow->sizeHint().width() <= room;
    };
    const auto showTemplates = [&](qsizetype count) {
        for (qsizetype i = 0; i < m_quickButtons.size(); ++i)
            m_quickButtons[i]->setHidden(i >= count);
        m_templateRule->setHidden(count == 0);
    };
    qsizetype shown = 0;
    // isHidden() reads the button's own flag, so the count does not depend on the window being on
    // screen.
    while (shown < m_quickButtons.size() && !m_quickButtons[shown]->isHidden())
        ++shown;
    if (fits()) {
        while (shown < m_quickButtons.size()) {
            showTemplates(shown + 1);
            if (!fits()) {
                showTemplates(shown);
                break;
            }
            ++shown;
        }
        return;
    }
    while (shown > 0) {
        showTemplates(--shown);
        if (fits())
            break;
    }
}

QList<QWidget*> FormulaEditorView::tabStops() const
{
    // The handwriting button, the templates and the issue line are listed even while hidden; Tab
    // passes over widgets that are not visible.
    QList<QWidget*> stops = m_editor->tabStops();
    stops << m_paletteSwitch << m_handwriting;
    for (ActionButton* quick : m_quickButtons)
        stops << quick;
    stops << m_issue;
    return stops;
}

QString FormulaEditorView::statusLine() const
{
    // isVisibleTo() asks whether the line would show if this view did, so the answer also holds
    // before the window appears.
    return m_issue->isVisibleTo(this) ? m_issue->text() : m_statusText->text();
}

void FormulaEditorView::jumpToIssue()
{
    FormulaTextView* view = m_controller ? m_controller->textView() : nullptr;
    if (!view || !m_firstIssue)
        return;
    view->flushPendingText();
    view->setFocus(Qt::OtherFocusReason);
    const TextRange range = m_firstIssue->range.clamped(m_editor->text().size());
    QTextCursor cursor(view->document());
    // The first call sets the anchor and the second moves only the caret: a finding at location 4
    // that ends at 7 selects positions 4 to 6 and leaves the caret after them.
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

void FormulaEditorView::placeHint()
{
    const QWidget* viewport = m_editor->textView()->viewport();
    // 26 is the left inset of 13 taken twice: a viewport 400 wide gives a label of 374 with 13
    // free on each side. The floor of 0 covers a viewport narrower than the insets.
    const int width = std::max(0, viewport->width() - 26);
    const int height = m_hint->heightForWidth(width);
    m_hint->setGeometry(13, 11, width, height > 0 ? height : m_hint->sizeHint().height());
}

// Only watches for resizes and consumes nothing, so the viewport and the footer still handle the
// events themselves.
bool FormulaEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->textView()->viewport() && event->type() == QEvent::Resize)
        placeHint();
    else if (watched == m_footer && event->type() == QEvent::Resize)
        fitFooter();
    return QWidget::eventFilter(watched, event);
}
