/*
 * Builds the main window's root widget and keeps it in step with the model. The constructor makes
 * the editor controller first and gives the columns and panes access to that one object, so they
 * act on the same text. After that, model signals show or hide the source strip and build, show or
 * hide the palette bar. Drags enter through the detail column, which calls back into the root to
 * show the overlay and load the data. Tab order and F6 work from lists computed when needed,
 * because the palette bar may not exist yet.
 */
#include "views/ContentView.h"

#include "core/NativePath.h"
#include "core/PictureFile.h"
#include "core/UserDefaults.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/Divider.h"
#include "ui/DropOverlay.h"
#include "ui/MenuButton.h"
#include "ui/RevealSlot.h"
#include "ui/SearchField.h"
#include "ui/Style.h"
#include "views/columns/HistorySidebar.h"
#include "views/columns/LibrarySidebar.h"
#include "views/EditorPane.h"
#include "views/ErrorAlertHost.h"
#include "views/InputBar.h"
#include "views/PreviewPane.h"
#include "views/SettingsSheetHost.h"
#include "views/SourceStrip.h"
#include "views/SplitArea.h"
#include "views/StatusBar.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <utility>

namespace {

// The detail column: a drop target whose overlay follows the drag.
class DetailColumn : public QWidget
{
public:
    DetailColumn(ContentView& root, QWidget* parent)
        : QWidget(parent)
        , m_root(root)
    {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Ignoring the enter event keeps Qt from sending this widget the moves and the drop that
        // follow, so a drag raises the overlay only for data that acceptsDrop allows.
        if (!ContentView::acceptsDrop(event->mimeData()))
            return event->ignore();
        event->acceptProposedAction();
        m_root.setDropTargeted(true);
    }
    // No second check of the data is needed: moves reach this widget only after dragEnterEvent has
    // accepted the drag.
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        m_root.setDropTargeted(false);
        QWidget::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent* event) override
    {
        // Qt sends no leave event after a drop, so the overlay must be taken down here, whether or
        // not the data is then accepted.
        m_root.setDropTargeted(false);
        if (m_root.handleDrop(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The overlay lies over the column's layout instead of in it, so its size must be copied
        // by hand. The pointer is null until the root's constructor has made the overlay, which
        // happens after this column exists.
        if (QWidget* overlay = m_root.dropOverlay())
            overlay->setGeometry(rect());
    }

private:
    // The root is also this widget's parent and owns it.
    ContentView& m_root;
};

// A side column of a fixed width on the window background; its content arrives later.
QWidget* sideColumn(int width, const QString& name, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName(name);
    column->setFixedWidth(width);
    column->setAutoFillBackground(true);
    // The empty layout is made now so that the caller can add the sidebar through
    // column->layout().
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return column;
}

Divider* columnDivider(QWidget* parent)
{
    auto* divider = new Divider(Qt::Vertical, parent);
    divider->setOverlay(0.06);
    divider->setBackdrop(Style::windowBackground());
    return divider;
}

Divider* rowDivider(qreal overlay, QWidget* parent)
{
    auto* divider = new Divider(Qt::Horizontal, parent);
    divider->setOverlay(overlay);
    return divider;
}

} // namespace

ContentView::ContentView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(EditorSeam::makeController(model))
{
    setObjectName(QStringLiteral("contentView"));
    // The palette colour is painted only with auto fill on; the side columns inherit this palette
    // and fill themselves with the same colour.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Style::windowBackground());
    setPalette(background);

    m_library = sideColumn(libraryWidth, QStringLiteral("libraryColumn"), this);
    m_history = sideColumn(historyWidth, QStringLiteral("historyColumn"), this);
    m_librarySidebar = new LibrarySidebar(model, [this](const QString& latex) { m_editor->insert(latex); }, m_library);
    m_library->layout()->addWidget(m_librarySidebar);
    m_historySidebar = new HistorySidebar(model, m_history);
    // Passed as a function, not a pointer: the editor view is made further down with the editor
    // pane, so there is no text view to hand over yet.
    m_historySidebar->setEditorTextView([this] { return EditorSeam::textView(*m_editor); });
    m_history->layout()->addWidget(m_historySidebar);

    m_detail = new DetailColumn(*this, this);
    m_detail->setObjectName(QStringLiteral("detailColumn"));
    m_inputBar = new InputBar(model, *m_editor, m_detail);
    m_sourceStrip = new SourceStrip(model, m_detail);
    // Kept in a member, unlike the divider under the input bar, because it has to hide together
    // with the source strip.
    m_stripDivider = rowDivider(0.05, m_detail);
    m_editorPane = new EditorPane(model, *m_editor);
    m_previewPane = new PreviewPane(model);
    m_split = new SplitArea(m_editorPane, m_previewPane, UserDefaults::standard(), m_detail);
    m_statusBar = new StatusBar(model, m_detail);

    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    m_detailLayout->addWidget(m_inputBar);
    m_detailLayout->addWidget(rowDivider(0.06, m_detail));
    m_detailLayout->addWidget(m_sourceStrip);
    m_detailLayout->addWidget(m_stripDivider);
    // The only row with a stretch factor, so the split takes the height the other rows leave.
    m_detailLayout->addWidget(m_split, 1);
    m_detailLayout->addWidget(m_statusBar);

    // A child of the detail column but not added to its layout, so it can cover all the rows;
    // setDropTargeted and the column's resize event give it its geometry.
    m_overlay = new DropOverlay(m_detail);
    m_overlay->setObjectName(QStringLiteral("dropOverlay"));
    m_overlay->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_library);
    row->addWidget(columnDivider(this));
    // The side columns have fixed widths, so the detail column takes the rest: in a 1000 px
    // window, 1000 - 232 - 234 = 534 px, less the two dividers.
    row->addWidget(m_detail, 1);
    row->addWidget(columnDivider(this));
    row->addWidget(m_history);

    m_alert = new ErrorAlertHost(model, this, this);
    m_settings = new SettingsSheetHost(model, this, this);

    connect(&model, &AppModel::imageChanged, this, &ContentView::followPicture);
    connect(&model, &AppModel::showFormulaPaletteChanged, this, &ContentView::followPalette);
    // This only records the request. It must arrive before the model's palette change, because
    // followPalette reads the flag when that change is signalled.
    connect(m_inputBar, &InputBar::paletteMotionRequested, this, [this] { m_paletteMotion = true; });
    connect(m_editorPane, &EditorPane::paletteMotionRequested, this, [this] { m_paletteMotion = true; });
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &ContentView::retranslate);
    // F6 is the desktop's key from pane to pane; nothing in the window holds it otherwise.
    auto* nextRegion = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(nextRegion, &QShortcut::activated, this, [this] { moveToRegion(true); });
    auto* previousRegion = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previousRegion, &QShortcut::activated, this, [this] { moveToRegion(false); });

    // The signals report only later changes, so the state the model already has is applied once
    // here. The tab order comes last, when all the controls it links exist.
    followPicture();
    followPalette();
    retranslate();
    arrangeTabOrder();
}

ContentView::~ContentView() = default;

void ContentView::followPicture()
{
    const bool shown = !m_model.image().isNull();
    m_sourceStrip->setVisible(shown);
    m_stripDivider->setVisible(shown);
}

void ContentView::followPalette()
{
    const bool shown = m_model.showFormulaPalette();
    // Reading the flag also clears it, so one request animates one change. A toolbar click sets it
    // and the palette slides; a later change without a request reads false and the palette jumps.
    const bool motion = std::exchange(m_paletteMotion, false);
    // The bar is built the first time it is shown and then kept; hiding it only closes its slot.
    if (shown && !m_palette) {
        m_palette = EditorSeam::makePaletteBar(m_model, *m_editor, m_detail);
        if (m_palette) {
            m_paletteSlot = new RevealSlot(m_palette, m_detail);
            // Starts closed and without motion, so that the setShown call at the end has a closed
            // state to open from.
            m_paletteSlot->setShown(false, false);
            // Inserting at the status bar's index puts the slot just above it: the rows are
            // numbered 0 to 5 with the status bar at 5, so the slot becomes 5 and the status bar
            // 6.
            m_detailLayout->insertWidget(m_detailLayout->indexOf(m_statusBar), m_paletteSlot);
            // tabStops includes the palette's controls only once the bar exists, so the chain has
            // to be linked again.
            arrangeTabOrder();
        }
    }
    // Before it goes: hidden, it would hand the keys on to whatever follows it (the status bar).
    if (!shown && m_palette && m_palette->isAncestorOf(QApplication::focusWidget())) {
        if (QWidget* view = EditorSeam::textView(*m_editor))
            view->setFocus(Qt::OtherFocusReason);
    }
    // There is no slot while the palette has yet to be shown, and then there is nothing to hide.
    if (m_paletteSlot)
        m_paletteSlot->setShown(shown, motion);
}

QList<QWidget*> ContentView::tabStops() const
{
    QList<QWidget*> stops = m_librarySidebar->tabStops();
    stops += m_inputBar->tabStops();
    stops << m_sourceStrip->recognizeButton() << m_sourceStrip->removeButton();
    stops += m_editorPane->tabStops();
    stops << m_previewPane->styleButton() << m_previewPane->copyImageButton() << m_previewPane->exportButton();
    // Tests whether the bar exists, not whether it shows, so a hidden palette keeps its place in
    // the chain and needs no new linking when it returns.
    if (m_palette)
        stops += EditorSeam::paletteTabStops(m_palette);
    stops << m_statusBar->engineButton();
    stops += m_historySidebar->tabStops();
    return stops;
}

void ContentView::arrangeTabOrder()
{
    const QList<QWidget*> stops = tabStops();
    // Each call places the second widget right after the first, so the pairs must be linked from
    // front to back: stops A, B, C give A-B, then B-C.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void ContentView::moveToRegion(bool forward)
{
    // Each region by where its keys land, in the window's order.
    using Region = QPair<QWidget*, QWidget*>;
    // In each pair the first widget decides whether the region holds the focus, and the second
    // receives it.
    QList<Region> regions = {Region(m_library, m_librarySidebar->searchField()->lineEdit()),
                             Region(m_detail, EditorSeam::textView(*m_editor))};
    // Once built, the bar stays alive while hidden, so the model is asked too; otherwise F6 could
    // send the keys to a hidden field.
    if (m_palette && m_model.showFormulaPalette())
        regions.append(Region(m_palette, EditorSeam::paletteEntry(m_palette)));
    regions.append(Region(m_history, m_historySidebar->searchField()->lineEdit()));

    // The palette lies inside the detail column: the innermost region holding the keys counts.
    const QWidget* focus = QApplication::focusWidget();
    // Stays -1 when the focus is in none of the regions or no widget has it.
    qsizetype at = -1;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        // A later match replaces an earlier one only if it lies inside it. With the focus in the
        // palette, the detail column matches first at 1, then the palette at 2 takes over.
        if (regions[i].first->isAncestorOf(focus) && (at < 0 || regions[at].first->isAncestorOf(regions[i].first)))
            at = i;
    }
    const qsizetype count = regions.size();
    // Adding count - 1 steps back without going negative. With four regions, forward from 3 gives
    // 4 % 4 = 0, and back from 0 gives 3 % 4 = 3. From outside, forward starts at the first region
    // and back at the last.
    const qsizetype next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
    // A region may have no entry widget, such as the editor without a text view; the focus then
    // stays where it is.
    if (QWidget* entry = regions[next].second)
        entry->setFocus(Qt::ShortcutFocusReason);
}

void ContentView::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    m_overlay->setGeometry(m_detail->rect());
    m_overlay->setVisible(targeted);
    // Raised on each showing, because siblings made after the overlay, such as the palette slot,
    // would otherwise be stacked above it.
    if (targeted)
        m_overlay->raise();
}

bool ContentView::acceptsDrop(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    // Only the first URL counts: a web link followed by a local file is refused, and an empty list
    // is caught before first() is called.
    return !urls.isEmpty() && urls.first().isLocalFile();
}

bool ContentView::handleDrop(const QMimeData* data)
{
    // This check also guards the code below: once it passes without an image, the URL list has a
    // first entry and that entry is a local file.
    if (!acceptsDrop(data))
        return false;
    if (data->hasImage()) {
        // Decoded off the main thread; data that holds no picture is accepted and ignored.
        m_model.pictureReader().loadPictureData(data, LocalText::of(QStringLiteral("拖入的图片")));
        return true;
    }
    // The first item only; the others are ignored.
    const QUrl url = data->urls().first();
    // Worked out here so that the worker gets its own copy of a plain string and touches neither
    // the drop data nor this widget.
    const QString path = NativePath::fromURL(url);
    // Only a regular file is read, bounded: a pipe or a device would hold the reader forever.
    QtConcurrent::run([path] { return PictureFile::read(path); }).then(this, [this, url](const QImage& image) {
        // With this widget as context, the continuation runs on its thread, where the model may be
        // called, and is dropped if the widget is destroyed first. A null image means the read
        // gave no picture, so the URL goes to the picture reader instead.
        if (image.isNull())
            m_model.pictureReader().loadFile(url);
        else
            m_model.setImage(image, LocalText::of(QStringLiteral("拖入的图片")), true);
    });
    // Returned once the read has been started; whether the file holds a picture is not known yet.
    return true;
}

void ContentView::newNote()
{
    m_model.noteSession().newNote();
    // At once, not on a later turn: keys typed right after Ctrl+N are already on their way,
    // and must not land where the keyboard was (the library's search field).
    if (QWidget* view = EditorSeam::textView(*m_editor))
        view->setFocus(Qt::ShortcutFocusReason);
}

void ContentView::retranslate()
{
    // The constructor calls this too, so the first texts and those after a language change are set
    // by the same code.
    m_overlay->setText(L(QStringLiteral("松手就开始识别")));
    m_inputBar->retranslate();
    m_sourceStrip->retranslate();
    m_editorPane->retranslate();
    m_previewPane->retranslate();
    m_statusBar->retranslate();
}
