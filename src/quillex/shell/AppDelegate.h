#pragma once

#include "core/Log.h"
#include "model/AppModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class AppSettings;
class DesktopIntegration;
class HistoryStore;
class MainWindowController;
class QMenu;
class QMenuBar;
class Tray;
class WordFacade;
class WordTabRequests;

// The application's life cycle: creates the long-lived objects in a fixed order, wires
// them to the menus, the tray icon, the capture hot key and the Word integration, carries
// out the launch switches and hooks, and dispatches the links and files the desktop (or a
// second process) hands over. One instance for the life of the process; main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Absent until start-up has made them.
    AppModel* model() const { return m_model.get(); }
    MainWindowController* mainWindow() const { return m_mainWindow.get(); }
    WordTabRequests* wordTab() const { return m_wordTab.get(); }
    Tray* statusItem() const { return m_statusItem.get(); }
    QMenu* statusMenu() const;
    QMenuBar* mainMenu() const;
    const QList<QUrl>& pendingURLs() const { return m_pendingURLs; }

    // The start-up sequence; `arguments` are the process's (the program first).
    void applicationDidFinishLaunching(const QStringList& arguments);
    // The desktop or a second process asked for the program without anything to open.
    void applicationShouldHandleReopen();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Makes the main window visible, raised and active.
    void showMainWindow();
    void refreshInterfaceLanguage();
    void autoFetchTexoModelIfNeeded();
    void startDoubleClickWatcher();
    void observeWordActivation();
    // The desktop's share of start-up (the window's icon, the link handler's registration,
    // tray, hot key, the Word watchers): once the window has painted, or after a second
    // when it does not paint. True once done.
    bool desktopServicesStarted() const { return m_desktopServicesStarted; }

    // Menus, tray and hot key.
    void buildMainMenu();
    void buildStatusItem();
    void rebuildStatusMenu();
    void registerHotKey();
    void startCapture();

    // Menu commands.
    void captureAction();
    void pasteAction();
    void openAction();
    void showWindowAction();
    void recognizeAction();
    void settingsAction();
    void copyLatexAction();
    void copySVGSourceAction();
    void paletteAction();
    void insertWordAction();
    void insertWordDisplayAction();
    void insertWordPlainAction();
    void exportPNAction();
    void newNoteAction();
    void selectEngine(const QVariant& representedObject);
    void quitAction();

    // Command-line switches, then the one-shot launch hooks.
    void handleLaunchArguments(const QStringList& arguments);
    // The editor text of --latex and QuillexInjectLaTeX, as a new note.
    void presetLatex(const QString& latex);

    // Links and files: queued before start-up has finished, dispatched after. A link too
    // long to open is refused at once, the user told why.
    void openURLs(const QList<QUrl>& urls);
    // Links were left unopened for their length: says so in the main window (once start-up
    // has finished, when it has not yet).
    void refuseTooLongLinks();
    // Opens the first path that is not a switch; true when accepted (also when queued).
    bool openFiles(const QStringList& paths);
    void handleWordRibbonURL(const QUrl& url);
    // The double-click watcher's callback.
    void formulaDoubleClicked(const QString& latex);

    // Demonstration and inspection.
    void runDemo();
    void dumpMenu();
    void dumpWindows();
    void runRenderSelfTest(const QString& latex, const QString& stem);
    void runBuildScript();

    // Prints one line on standard output at once.
    static void printLine(const QString& line);
    // Ends the process at once with status 0, output flushed, no teardown (web engine
    // threads included).
    [[noreturn]] static void exitNow();
    // Ends the event loop; the process then exits normally with `status`.
    static void terminate(int status = 0);

signals:
    void desktopServicesReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs `step` later on the main thread, never after the delegate is gone.
    void after(int milliseconds, std::function<void()> step);
    void startDesktopServicesAfterFirstPaint();
    void startDesktopServices();
    void fetchTexoModelLater(const QString& folder);
    void watchLog();
    void tellLogFailure(const WordBridge::LogFailure& failure);

    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<HistoryStore> m_history;
    AppModel::Services m_services;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<MainWindowController> m_mainWindow;
    std::unique_ptr<Tray> m_statusItem;
    std::unique_ptr<DesktopIntegration> m_desktop;
    std::unique_ptr<WordTabRequests> m_wordTab;
    QList<QUrl> m_pendingURLs;
    bool m_tooLongLinkWaiting = false;
    bool m_languageObserved = false;
    bool m_desktopServicesStarted = false;
    quint64 m_logOutageTold = 0;
};
