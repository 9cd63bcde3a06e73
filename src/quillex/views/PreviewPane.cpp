/*
 * Builds the preview pane in two stages. The constructor makes the header, its menu and a body
 * that holds just a spinner; the body's first paint, caught by eventFilter, queues startPreview,
 * which adds the web view or a label with the load error. When the page has loaded, the spinner is
 * removed. Render requests go straight to the model, whatever stage the pane is in, and style
 * changes travel both ways between the model and a panel that exists once the popover has been
 * opened.
 */
#include "views/PreviewPane.h"

#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/FormulaExporter.h"
#include "render/PreviewBusyIndicator.h"
#include "render/PreviewController.h"
#include "render/PreviewStylePanel.h"
#include "render/WebLayer.h"
#include "ui/ActionButton.h"
#include "ui/MenuButton.h"
#include "ui/Popover.h"
#include "ui/Spinner.h"
#include "ui/Style.h"
#include "views/PaneHeader.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

ActionButton* headerButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new ActionButton(ActionButton::Look::plain, parent);
    button->setObjectName(name);
    button->setSymbol(symbol);
    button->setFontPoints(11);
    button->setContentColor(Style::textSecondary());
    return button;
}

} // namespace

PreviewPane::PreviewPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_header = new PaneHeader(QStringLiteral("eye"), this);

    m_styleButton = headerButton(QStringLiteral("textformat.size"), QStringLiteral("previewStyleButton"), m_header);
    connect(m_styleButton, &QAbstractButton::clicked, this, &PreviewPane::toggleStylePopover);
    m_copyImage = headerButton(QStringLiteral("photo.on.rectangle"), QStringLiteral("copyImageButton"), m_header);
    connect(m_copyImage, &QAbstractButton::clicked, this, [this] { m_model.exporter().copyRenderedImage(); });

    m_export = new MenuButton(m_header);
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_export->setSymbol(QStringLiteral("square.and.arrow.up"));
    m_export->setFontPoints(11);
    m_export->setContentColor(Style::textSecondary());
    m_export->setMinimumContentWidth(20);
    m_exportMenu = new QMenu(m_export);
    // The actions start without text; retranslate at the end of the constructor fills them in, and
    // does so again for a new language.
    m_copySVG = m_exportMenu->addAction(QString(), this, [this] { m_model.exporter().copySVGSource(); });
    m_exportPNG = m_exportMenu->addAction(QString(), this, [this] { m_model.exporter().exportPNG(); });
    m_exportMathML = m_exportMenu->addAction(QString(), this, [this] { m_model.exporter().exportMathML(); });
    m_export->setMenu(m_exportMenu);

    m_header->addTrailing(m_styleButton);
    m_header->addTrailing(m_copyImage);
    m_header->addTrailing(m_export);

    // The page draws on a transparent background: the pane gives it the text background.
    auto* body = new QWidget(this);
    // A plain QWidget paints no background of its own; with auto fill it uses the palette's Window
    // colour set below.
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, Style::textBackground());
    body->setPalette(palette);
    m_body = body;
    // The web layer (a few hundred megabytes of web engine libraries) is loaded only once
    // the window has painted: until its page is up the pane shows that the preview is on
    // its way.
    m_waiting = new QWidget(body);
    m_waiting->setObjectName(QStringLiteral("previewWaiting"));
    // The spinner's widget covers the whole body, so it lets the mouse through to what lies
    // beneath.
    m_waiting->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->addWidget(new Spinner(Spinner::Size::small, m_waiting), 0, Qt::AlignCenter);
    m_bodyLayout = new QStackedLayout(body);
    // StackAll keeps all the layout's widgets visible and puts the current one on top. The page
    // can thus load beneath the spinner instead of being hidden until its turn.
    m_bodyLayout->setStackingMode(QStackedLayout::StackAll);
    m_bodyLayout->addWidget(m_waiting);
    body->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(body, 1);

    connect(&model, &AppModel::latexChanged, this, &PreviewPane::render);
    connect(&model, &AppModel::selectedHistoryIDChanged, this, &PreviewPane::render);
    connect(&model, &AppModel::previewStyleChanged, this, [this] {
        // Null until the popover is first opened, and again after retranslate has dropped it; a
        // new panel reads the style from the model.
        if (m_stylePanel)
            m_stylePanel->setStyle(m_model.previewStyle());
    });
    retranslate();
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event)
{
    // The body may paint several times before the timer fires. m_startQueued lets the first paint
    // alone queue the start, since m_view is still null until startPreview runs.
    if (watched == m_body && event->type() == QEvent::Paint && !m_view && !m_startQueued) {
        m_startQueued = true;
        // After this paint has gone out to the screen, as a task of its own.
        QTimer::singleShot(0, this, &PreviewPane::startPreview);
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewPane::startPreview()
{
    // m_waiting is null once the start has failed or the page is up, so a further call neither
    // tries again nor makes a second view.
    if (m_view || !m_waiting)
        return;
    // The filter was there for the first paint; later events of the body need not pass through it.
    m_body->removeEventFilter(this);
    const WebLayer* web = WebLayer::get();
    if (!web) {
        // The spinner gives way to why there is no preview.
        auto* failed = new QLabel(L10n::format(QStringLiteral("预览无法启动：%@"), WebLayer::loadError()), m_body);
        failed->setObjectName(QStringLiteral("previewUnavailable"));
        failed->setWordWrap(true);
        failed->setAlignment(Qt::AlignCenter);
        failed->setMargin(24);
        failed->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_bodyLayout->addWidget(failed);
        m_bodyLayout->setCurrentWidget(failed);
        m_waiting->deleteLater();
        // deleteLater destroys the spinner on a later turn of the event loop, and a QPointer
        // clears itself only then. Setting it to null now marks the waiting as over at once.
        m_waiting = nullptr;
        return;
    }
    m_view = web->makePreviewView(m_model.preview(), m_body);
    m_view->setObjectName(QStringLiteral("previewPane"));
    m_bodyLayout->addWidget(m_view);
    // Over the page, once it is up, while a formula takes long to show.
    m_busy = new PreviewBusyIndicator(m_model.preview(), m_body);
    m_bodyLayout->addWidget(m_busy);
    // The spinner stays the current widget, and so on top, until pageLoadFinished makes the page
    // current.
    m_bodyLayout->setCurrentWidget(m_waiting);
    connect(&m_model.preview(), &PreviewController::pageLoadFinished, this, [this] {
        // The first finished load ends the waiting; after a later one m_waiting is null and the
        // stack stays as it is.
        if (!m_waiting)
            return;
        m_bodyLayout->setCurrentWidget(m_view);
        m_waiting->deleteLater();
        m_waiting = nullptr;
    });
}

void PreviewPane::render()
{
    m_model.renderPreview();
}

void PreviewPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the showing has gone through, as a task of its own.
    QMetaObject::invokeMethod(this, &PreviewPane::render, Qt::QueuedConnection);
}

bool PreviewPane::isStylePopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

// Hides an open popover, or shows it at the style button. A hidden popover is kept and reused, so
// popover and panel are built on the first opening and on the first one after retranslate has
// discarded them.
void PreviewPane::toggleStylePopover()
{
    if (isStylePopoverShown()) {
        m_popover->hide();
        return;
    }
    if (!m_popover) {
        m_popover = new Popover(this);
        m_popover->setObjectName(QStringLiteral("previewStylePopover"));
        m_stylePanel = new PreviewStylePanel(m_model.previewStyle());
        m_popover->setContent(m_stylePanel);
        connect(m_stylePanel, &PreviewStylePanel::styleChanged, this,
                [this](const PreviewStyle& style) { m_model.setPreviewStyle(style); });
    }
    m_stylePanel->setStyle(m_model.previewStyle());
    m_popover->showFor(m_styleButton);
}

void PreviewPane::retranslate()
{
    m_header->setTitle(L(QStringLiteral("预览")));
    m_styleButton->setToolTip(L(QStringLiteral("文字样式：字号、颜色、字母与数字的斜体/粗体")));
    m_copyImage->setToolTip(L(QStringLiteral("复制为图片")));
    m_export->setToolTip(L(QStringLiteral("导出")));
    m_copySVG->setText(L(QStringLiteral("复制 SVG 源码")));
    m_exportPNG->setText(L(QStringLiteral("导出 PNG…")));
    m_exportMathML->setText(L(QStringLiteral("导出 MathML…")));
    m_model.preview().retranslate();
    // Null during the constructor's call and until startPreview has made the web view.
    if (m_busy)
        m_busy->retranslate();
    // The style panel's texts are made with it: a new language gets a new panel.
    if (m_popover && !m_popover->isVisible()) {
        // An open popover is left alone rather than closed under the user's hands. For a hidden
        // one both pointers are cleared together, because m_stylePanel is a raw pointer and would
        // not notice the deletion; toggleStylePopover then builds a new pair.
        m_popover->deleteLater();
        m_popover = nullptr;
        m_stylePanel = nullptr;
    }
}
