#include "shell/AppDelegate.h"

#include "core/FutureWatch.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "engines/TexoModelInstaller.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "model/FormulaExporter.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "model/RecognitionRun.h"
#include "model/WordHandoffPublisher.h"
#include "model/WordInsertion.h"
#include "platform/DesktopIntegration.h"
#include "platform/HotKeyManager.h"
#include "platform/RegionCaptureController.h"
#include "platform/Tray.h"
#include "shell/MainWindowController.h"
#include "shell/Menus.h"
#include "shell/WordTabRequests.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "stores/L10nSettings.h"
#include "ui/ShortcutText.h"
#include "views/ContentView.h"
#include "word/AccessibilityProbe.h"
#include "word/DoubleClickWatcher.h"
#include "word/WordFacade.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <unistd.h>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

AppDelegate::~AppDelegate()
{
    WordBridge::setFailureObserver({});
    // Views go before the model they show, the model before the stores it holds.
    m_statusItem.reset();
    m_mainWindow.reset();
    m_model.reset();
}

QMenu* AppDelegate::statusMenu() const
{
    return m_statusItem ? m_statusItem->menu() : nullptr;
}

QMenuBar* AppDelegate::mainMenu() const
{
    return m_mainWindow ? m_mainWindow->window()->menuBar() : nullptr;
}

void AppDelegate::after(int milliseconds, std::function<void()> step)
{
    // The delegate is the context: a step whose delegate is gone never runs.
    QTimer::singleShot(milliseconds, this, std::move(step));
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    // The language observer first, then the stored language in force before any text is made.
    if (!m_languageObserved) {
        connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &AppDelegate::refreshInterfaceLanguage);
        m_languageObserved = true;
    }

    m_settings = std::make_unique<AppSettings>();
    m_history = std::make_unique<HistoryStore>();
    m_services = AppModel::Services::standard();
    m_model = std::make_unique<AppModel>(*m_settings, *m_history, m_services);
    m_mainWindow = std::make_unique<MainWindowController>(*m_model);
    m_wordTab = std::make_unique<WordTabRequests>(
        *m_model, m_services.word,
        WordTabRequests::Shell{[this] { showMainWindow(); }, [this] { startCapture(); }});

    m_model->wordHandoff().setOnReturnToWord([self = QPointer<AppDelegate>(this)] {
        if (self && self->m_mainWindow)
            self->m_mainWindow->window()->close();
    });

    buildMainMenu();

    handleLaunchArguments(arguments);

    const QList<QUrl> queued = std::exchange(m_pendingURLs, {});
    if (!queued.isEmpty())
        openURLs(queued);
    if (std::exchange(m_tooLongLinkWaiting, false))
        refuseTooLongLinks();

    autoFetchTexoModelIfNeeded();
    watchLog();
    showMainWindow();
    startDesktopServicesAfterFirstPaint();
}

// Lines that cannot reach the log are lost without a word to those who wrote them: the user
// hears of it in the status line, at start when the log cannot be opened, else when an
// outage begins, once for each outage.
void AppDelegate::watchLog()
{
    WordBridge::setFailureObserver([this](const WordBridge::LogFailure& failure) {
        // Any thread; the delegate clears the observer before it goes.
        QMetaObject::invokeMethod(this, [this, failure] { tellLogFailure(failure); }, Qt::QueuedConnection);
    });
    WordBridge::checkLog();
    if (const auto failure = WordBridge::failure())
        tellLogFailure(*failure);
}

void AppDelegate::tellLogFailure(const WordBridge::LogFailure& failure)
{
    if (!m_model || failure.outage <= m_logOutageTold)
        return;
    m_logOutageTold = failure.outage;
    m_model->setStatusMessage(WordBridge::describe(failure), AppModel::StatusTone::failure);
}

void AppDelegate::startDesktopServicesAfterFirstPaint()
{
    QWindow* shown = m_mainWindow->window()->windowHandle();
    if (shown && !shown->isExposed())
        shown->installEventFilter(this);
    else
        after(0, [this] { startDesktopServices(); });
    // A window that does not paint (hidden by a switch, no display) holds them back no longer.
    after(1000, [this] { startDesktopServices(); });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        // After this paint has gone out to the screen, as a task of its own.
        after(0, [this] { startDesktopServices(); });
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::startDesktopServices()
{
    if (m_desktopServicesStarted)
        return;
    m_desktopServicesStarted = true;
    m_mainWindow->window()->setWindowIcon(Tray::applicationIcon());
    // The desktop learns that quillex: links and pictures open here (in the background).
    m_desktop = std::make_unique<DesktopIntegration>();
    m_desktop->registerURLScheme();
    buildStatusItem();
    registerHotKey();
    startDoubleClickWatcher();
    observeWordActivation();
    emit desktopServicesReady();
}

void AppDelegate::showMainWindow()
{
    if (!m_mainWindow)
        return;
    QMainWindow* window = m_mainWindow->window();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (!m_mainWindow)
        return; // start-up shows it anyway
    const QMainWindow* window = m_mainWindow->window();
    if (!window->isVisible() || window->isMinimized())
        showMainWindow();
}

void AppDelegate::applicationDidBecomeActive()
{
    if (!m_services.word)
        return;
    // Trust granted while the program was in the background takes effect now.
    if (!m_services.word->doubleClickWatcher().isRunning() && m_services.word->accessibility().isTrusted())
        m_services.word->doubleClickWatcher().start();
}

void AppDelegate::applicationWillTerminate()
{
    // An edit typed within the save delay is not lost with the process, nor a setting that
    // a full disk kept from its file.
    if (m_model)
        m_model->noteSession().flushPendingSave();
    UserDefaults::standard().retryFailedWrite();
    if (m_services.word)
        m_services.word->handoff().clear();
}

void AppDelegate::refreshInterfaceLanguage()
{
    if (!m_model)
        return; // start-up builds everything in the language then in force
    buildMainMenu();
    rebuildStatusMenu();
    if (m_statusItem)
        m_statusItem->setToolTip(ShortcutText::native(L10n::format(QStringLiteral("Quillex — 截图识别公式（%@）"), m_settings->hotkeyDisplay())));
    m_model->setLastEngineName(EngineKinds::title(m_settings->engine()));
    m_model->setStatusMessage(L(QStringLiteral("界面语言已切换")));
}

void AppDelegate::autoFetchTexoModelIfNeeded()
{
    // The first look at the model files reads their structure (a few milliseconds, more from
    // a cold disk): off the main thread. Remembered, it makes every later look cheap.
    const QString folder = TexoModelLocation::defaultDirectory();
    whenFinished(this, QtConcurrent::run([folder] { return TexoModelLocation::isInstalled(folder); }),
                 [this, folder](const QFuture<bool>& checked) {
                     if (!resultOf(checked).value_or(false))
                         fetchTexoModelLater(folder);
                 });
}

void AppDelegate::fetchTexoModelLater(const QString& folder)
{
    after(2000, [this, folder] {
        if (TexoModelLocation::isInstalled(folder))
            return;
        TexoModelInstaller& installer = TexoModelInstaller::shared();
        // Files that are there but are not the model are named, with what is wrong with them.
        const auto bad = TexoModelLocation::firstPresentUnusable(folder);
        const QString announcement = bad ? TexoModelLocation::whyNotTheModel(bad->name, bad->verdict,
                                                                            QStringLiteral("，正在后台重新下载（约 80MB）…"))
                                         : L(QStringLiteral("快速识别模型尚未下载，正在后台自动获取（约 80MB）…"));
        // Announced before the start, which can already fail; a failure must not stay
        // shown as progress: while the announcement is still the status, the failure
        // replaces it. The watch ends with the run.
        m_model->setStatusMessage(announcement);
        auto* watch = new QObject(this);
        connect(&installer, &TexoModelInstaller::errorMessageChanged, watch, [this, announcement] {
            const auto failure = TexoModelInstaller::shared().errorMessage();
            if (failure && m_model->statusMessage() == announcement)
                m_model->setStatusMessage(*failure, AppModel::StatusTone::failure);
        });
        connect(&installer, &TexoModelInstaller::isDownloadingChanged, watch, [watch](bool downloading) {
            if (!downloading)
                watch->deleteLater(); // after the failure text of the same step
        });
        installer.start();
        if (!installer.isDownloading())
            watch->deleteLater();
    });
}

void AppDelegate::startDoubleClickWatcher()
{
    DoubleClickWatcher& watcher = m_services.word->doubleClickWatcher();
    watcher.onFormulaDoubleClick = [self = QPointer<AppDelegate>(this)](const QString& latex) {
        if (self)
            self->formulaDoubleClicked(latex);
    };
    watcher.start();
    if (!m_services.word->accessibility().isTrusted())
        m_services.word->accessibility().requestTrust();
}

void AppDelegate::observeWordActivation()
{
    m_wordTab->observeWordActivation();
}

void AppDelegate::formulaDoubleClicked(const QString& latex)
{
    m_wordTab->formulaDoubleClicked(latex);
}

// Menus, tray and hot key.

void AppDelegate::buildMainMenu()
{
    m_mainWindow->window()->setMenuBar(Menus::mainMenu(*this).release());
}

void AppDelegate::buildStatusItem()
{
    if (m_statusItem || !Tray::isAvailable())
        return;
    m_statusItem = std::make_unique<Tray>();
    m_statusItem->setToolTip(ShortcutText::native(L10n::format(QStringLiteral("Quillex — 截图识别公式（%@）"), m_settings->hotkeyDisplay())));
    rebuildStatusMenu();
}

void AppDelegate::rebuildStatusMenu()
{
    if (!m_statusItem)
        return;
    m_statusItem->setMenu(Menus::statusMenu(*this, m_settings->engine()));
}

void AppDelegate::registerHotKey()
{
    HotKeyManager::shared().onTrigger = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->startCapture();
    };
    HotKeyManager::shared().registerHotKey(quint32(m_settings->hotkeyKeyCode()), quint32(m_settings->hotkeyModifiers()));
}

void AppDelegate::startCapture()
{
    RegionCaptureController::shared().begin([self = QPointer<AppDelegate>(this)](const QImage& image) {
        if (!self || image.isNull())
            return;
        self->showMainWindow();
        self->m_model->setImage(image, LocalText::of(QStringLiteral("屏幕选区")), true);
    });
}

void AppDelegate::captureAction() { startCapture(); }

void AppDelegate::pasteAction()
{
    showMainWindow();
    m_model->pictureReader().pasteFromClipboard();
}

void AppDelegate::openAction()
{
    showMainWindow();
    m_model->pictureReader().openFilePanel();
}

void AppDelegate::exportPNAction()
{
    showMainWindow();
    m_model->exporter().exportPNG();
}

void AppDelegate::newNoteAction()
{
    // What follows is typed into the new note, wherever the keyboard was.
    m_mainWindow->contentView()->newNote();
    showMainWindow();
}

void AppDelegate::showWindowAction() { showMainWindow(); }

void AppDelegate::settingsAction()
{
    showMainWindow();
    m_model->setShowSettings(true);
}

void AppDelegate::recognizeAction() { m_model->recognition().recognize(); }
void AppDelegate::copyLatexAction() { m_model->exporter().copyLatex(false); }
void AppDelegate::copySVGSourceAction() { m_model->exporter().copySVGSource(); }
void AppDelegate::paletteAction() { m_model->setShowFormulaPalette(!m_model->showFormulaPalette()); }
void AppDelegate::insertWordAction() { m_model->wordInsertion().insertIntoWord(std::nullopt, std::nullopt); }
void AppDelegate::insertWordDisplayAction() { m_model->wordInsertion().insertIntoWord(true, std::nullopt); }
void AppDelegate::insertWordPlainAction() { m_model->wordInsertion().insertIntoWord(std::nullopt, false); }

void AppDelegate::selectEngine(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::QString)
        return;
    const auto kind = EngineKinds::fromRawValue(representedObject.toString());
    if (!kind)
        return;
    m_model->chooseEngine(*kind);
    rebuildStatusMenu();
}

void AppDelegate::quitAction() { terminate(); }

// Process endings.

void AppDelegate::printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void AppDelegate::exitNow()
{
    std::fflush(stdout);
    std::fflush(stderr);
    // No destructors: web engine threads and helper processes are not torn down halfway.
    ::_exit(0);
}

void AppDelegate::terminate(int status)
{
    QMetaObject::invokeMethod(qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}
