/*
 * Runs the numbering panel as one window at a time, from reading the state to handing the result
 * over. present() fills a NumberingEditor with that state and showForm() puts a form on it; OK
 * goes through commit(), which publishes the formats, while Cancel and the close button publish
 * nothing. All three end in forgetWindow(), which also clears an earlier window when present() is
 * called again.
 */
#include "word/NumberingPanelController.h"

#include "core/Log.h"
#include "l10n/L10n.h"
#include "render/FormulaImage.h"
#include "stores/L10nSettings.h"
#include "word/WordFacade.h"
#include "word/NumberingEditor.h"
#include "word/NumberingFormatView.h"
#include "word/WordHost.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

NumberingPanelController::NumberingPanelController(WordHandoff handoff, WordNudge nudge, WordHost& host,
                                                   QObject* parent)
    : QObject(parent), m_handoff(handoff), m_nudge(nudge), m_host(host)
{
}

NumberingPanelController::~NumberingPanelController()
{
    // The window has no parent to free it, and it goes at once rather than through the event loop.
    // Deleting null does nothing.
    delete m_window.data();
}

NumberingPanelController& NumberingPanelController::shared()
{
    return WordFacade::shared()->numberingPanel();
}

void NumberingPanelController::present()
{
    WordBridge::log(QStringLiteral("编号面板：开始"));
    forgetWindow();

    const WordHandoff::NumberingInput input = m_handoff.readNumberingState();

    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Owned by the window, not by the form, so replacing the form keeps the edits and closing the
    // window discards them.
    auto* editor = new NumberingEditor(NumberSide::right, NumberingFormat(), NumberingFormat(), window);
    editor->setSide(input.side);
    editor->setLeft(input.left);
    editor->setRight(input.right);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    showForm(window, *editor);
    window->setFixedSize(NumberingFormatView::panelWidth, NumberingFormatView::panelHeight);
    // The title bar's close button writes nothing either.
    connect(window, &QDialog::rejected, this, &NumberingPanelController::forgetWindow);
    // The edits live in the editor: a form made anew in the new language takes them up.
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, window, [this, window, editor] {
        // The window is the connection's context, so this stops once the window is destroyed and
        // the captured pointers are not used after that.
        showForm(window, *editor);
    });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        // Centring relies on the size fixed above; the available area leaves out panels and docks.
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();

    const QRect frame = window->frameGeometry();
    WordBridge::log(QStringLiteral("编号面板：已显示 frame=(") + FormulaImage::shortestDecimal(frame.x()) + QStringLiteral(", ")
                    + FormulaImage::shortestDecimal(frame.y()) + QStringLiteral(", ")
                    + FormulaImage::shortestDecimal(frame.width()) + QStringLiteral(", ")
                    + FormulaImage::shortestDecimal(frame.height()) + QStringLiteral(") win=")
                    + QString::number(window->winId()));
}

void NumberingPanelController::showForm(QDialog* window, NumberingEditor& editor)
{
    window->setWindowTitle(L(QStringLiteral("修改公式编号格式")));
    // Finds nothing on the first call, and deleting null is harmless. On a language change the old
    // form goes first, so the window never holds two.
    delete window->findChild<NumberingFormatView*>();
    const QPointer<NumberingPanelController> self(this);
    auto* view = new NumberingFormatView(
        editor,
        [self, &editor] {
            if (self)
                self->commit(editor);
        },
        [self] {
            if (self)
                self->forgetWindow();
        },
        window);
    window->layout()->addWidget(view);
}

void NumberingPanelController::commit(NumberingEditor& editor)
{
    // Taken before the window, and the editor with it, goes.
    const NumberingFormat left = editor.left();
    const NumberingFormat right = editor.right();
    const NumberSide side = editor.side();
    // Handed over before Word is brought forward and nudged, so that the new formats precede both.
    // The nudge is made even when Word is not running.
    m_handoff.publishNumbering(left, right, side);
    forgetWindow();
    if (m_host.isRunning())
        m_host.activate();
    m_nudge.nudge(1);
}

void NumberingPanelController::forgetWindow()
{
    if (!m_window)
        return;
    QDialog* window = m_window;
    // Cleared and disconnected before hiding, so a signal set off by the hiding cannot lead back
    // here, and a second call returns at the test above.
    m_window = nullptr;
    window->disconnect(this);
    window->hide();
    // Later: this may run inside one of the window's own signals.
    window->deleteLater();
}
