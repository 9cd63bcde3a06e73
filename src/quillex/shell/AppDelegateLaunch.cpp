// The application delegate's launch switches, one-shot hooks and self-tests.

#include "shell/AppDelegate.h"

#include "core/FutureWatch.h"
#include "core/Graphemes.h"
#include "core/Log.h"
#include "core/NativePath.h"
#include "core/UserDefaults.h"
#include "formats/NumberingFormat.h"
#include "l10n/L10n.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "model/WordInsertion.h"
#include "render/RenderSelfTest.h"
#include "shell/LaunchSelfTests.h"
#include "shell/LaunchSwitches.h"
#include "shell/MainWindowController.h"
#include "stores/AppSettings.h"
#include "stores/L10nSettings.h"
#include "word/NumberingPanelController.h"
#include "word/WordFacade.h"
#include "word/WordRibbonInstaller.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Gives the length as text for a log line, which so carries the size of the formula and not the
// formula itself.
QString characters(const QString& text)
{
    return QString::number(Graphemes::countOf(text));
}

// Runs `work` on the thread pool and then `then` on the main thread, unless `context` is
// gone by then.
void offMainThread(QObject* context, std::function<void()> work, std::function<void()> then = {})
{
    // The finished future is not looked at, so `then` learns nothing of how the work went. The
    // default `then` is empty and has to be skipped, since calling an empty std::function throws.
    whenFinished(context, QtConcurrent::run(std::move(work)), [then = std::move(then)](const QFuture<void>&) {
        if (then)
            then();
    });
}

} // namespace

// A preset is a formula of its own: written into the restored newest entry it would replace
// that entry's LaTeX under its picture.
void AppDelegate::presetLatex(const QString& latex)
{
    // Text that is already in the editor makes no second note.
    if (latex == m_model->latex())
        return;
    m_model->noteSession().newNote();
    m_model->setLatex(latex);
}

// Runs once the model and the main window exist and before start-up empties m_pendingURLs, so
// links queued here are opened in the same launch. Switches are carried out in the order parsed,
// then the hooks; delayed steps need the event loop to be running.
void AppDelegate::handleLaunchArguments(const QStringList& arguments)
{
    using Kind = LaunchSwitch::Kind;
    const QString directory = NativePath::currentDirectory();
    for (const LaunchSwitch& sw : LaunchSwitches::parse(arguments)) {
        switch (sw.kind) {
        case Kind::open:
            // The same road as an opened file: read off the main thread, with its texts.
            m_model->pictureReader().loadFile(LaunchSwitches::fileURL(sw.value, directory));
            break;
        case Kind::latex:
            presetLatex(sw.value);
            break;
        case Kind::url:
            if (const auto url = LaunchSwitches::urlFromText(sw.value))
                m_pendingURLs.append(*url);
            break;
        case Kind::positional:
            // How the desktop passes links and files: queued like --url.
            if (const QUrl url = LaunchSwitches::urlForArgument(sw.value, directory); url.isValid())
                m_pendingURLs.append(url);
            break;
        case Kind::engine:
            // An unknown engine name leaves the stored choice as it is. The tray menu needs no
            // rebuild here: it is made after the first paint and reads the engine then.
            if (const auto kind = EngineKinds::fromRawValue(sw.value))
                m_settings->setEngine(*kind);
            break;
        case Kind::language:
            if (const auto language = AppLanguages::fromCode(sw.value))
                L10nSettings::shared().overrideForLaunch(*language);
            break;
        case Kind::installWordRibbon: {
            // Start-up goes on after either outcome; the printed line is what tells them apart.
            const auto result = WordRibbonInstaller::install();
            if (result)
                printLine(QStringLiteral("word-ribbon: 已安装到 ") + WordRibbonInstaller::installedPath());
            else
                printLine(QStringLiteral("word-ribbon: 安装失败 ") + result.error().localizedDescription());
            break;
        }
        case Kind::uninstallWordRibbon:
            WordRibbonInstaller::uninstall();
            printLine(QStringLiteral("word-ribbon: 已卸载"));
            break;
        case Kind::wordRibbonStatus:
            printLine(LaunchSelfTests::wordRibbonStatusLine());
            break;
        case Kind::numberingSelftest:
            printLine(NumberingFormat::selfTest());
            // Does not return, so no break is needed, and later switches and hooks are not
            // reached. The status is 0 whatever the printed line says.
            exitNow();
        case Kind::numberingPanel:
            m_services.word->numberingPanel().present();
            break;
        case Kind::settings:
            after(300, [this] { m_model->setShowSettings(true); });
            break;
        case Kind::dumpMenu:
            after(800, [this] { dumpMenu(); });
            break;
        case Kind::texoStatus:
            printLine(LaunchSelfTests::texoStatusLine());
            exitNow();
        case Kind::buildWordAddin:
            runBuildScript();
            break;
        case Kind::renderSVG:
            // Stored rather than run here: the hooks taken after the loop start the render. Both
            // keys are written each time, so a repeated switch replaces the earlier request and no
            // older output stem is left over.
            UserDefaults::standard().setString(QStringLiteral("QuillexRenderSVG"), sw.value);
            UserDefaults::standard().setString(QStringLiteral("QuillexRenderOut"),
                                               sw.stem.value_or(QString::fromLatin1(LaunchHooks::defaultRenderStem)));
            break;
        case Kind::demo:
            runDemo();
            break;
        case Kind::dumpWindows:
            after(1200, [this] { dumpWindows(); });
            break;
        }
    }

    UserDefaults& defaults = UserDefaults::standard();
    // Has to stay after the loop, because the render switch hands its request over through these
    // defaults.
    const LaunchHooks hooks = LaunchHooks::take(defaults);
    if (hooks.demo)
        runDemo();
    if (hooks.injectLaTeX)
        presetLatex(*hooks.injectLaTeX);
    if (hooks.url)
        m_pendingURLs.append(*hooks.url);
    if (hooks.render) {
        const LaunchHooks::RenderRequest render = *hooks.render;
        // The request is copied because `hooks` is gone when the timer fires. A delay of 0 still
        // means the next turn of the event loop, not a call from here.
        QTimer::singleShot(0, this, [this, render] { runRenderSelfTest(render.latex, render.stem); });
    }
    if (hooks.dumpWindows)
        after(1200, [this] { dumpWindows(); });
    if (hooks.insertWordNow) {
        // Counts the text held now; the insertion 1.5 s later takes what the model holds by then.
        WordBridge::log(QStringLiteral("启动钩子：1.5s 后插入，latex=") + characters(m_model->latex()) + QStringLiteral(" 字"));
        after(1500, [this] { m_model->wordInsertion().insertIntoWord(std::nullopt, std::nullopt); });
    }
    // The Word operations wait for Word (up to minutes): off the main thread. Their files
    // go to the private per-user folder, never to a fixed name in the shared /tmp.
    const std::shared_ptr<const WordFacade> word = m_services.word;
    if (hooks.wordProbe) {
        // `word` is captured by value: the shared pointer keeps the facade alive for a pool task
        // that outlasts the delegate.
        after(1500, [this, word] {
            const QString path = WordBridge::privateDirectory() + QStringLiteral("/word-probe.docx");
            offMainThread(this, [word, path] { word->saveActiveDocumentCopy(path); });
        });
    }
    if (hooks.recompileDotm) {
        const QString source = *hooks.recompileDotm;
        after(1000, [this, word, source] {
            const QString target = WordBridge::privateDirectory() + QStringLiteral("/quillex-recompiled.docm");
            // The program ends when the work is over, not after a set time, and with status 0, as
            // the outcome is not passed on.
            offMainThread(this, [word, source, target] { word->recompileMacroDocument(source, target); }, [] { terminate(); });
        });
    }
    if (hooks.runWordMacro) {
        const QString name = *hooks.runWordMacro;
        after(1200, [this, word, name] {
            offMainThread(this, [word, name] { word->runMacro(name); }, [] {
                // Asked once the macro has returned, so the setting in force at that moment
                // decides; without it the program stays open.
                if (LaunchHooks::takeQuitAfterMacro(UserDefaults::standard()))
                    terminate();
            });
        });
    }
    if (hooks.selectionProbe) {
        after(1500, [this, word] {
            // Both calls share one pool task, so the second starts after the first has returned.
            // Their results are not used here.
            offMainThread(this, [word] {
                word->probeSelection();
                word->selectedFormulaLatex();
            }, [] { terminate(); });
        });
    }
    if (hooks.openSettings)
        after(800, [this] { m_model->setShowSettings(true); });
    if (hooks.openFile) {
        const QUrl url = LaunchSwitches::fileURL(*hooks.openFile, directory);
        const bool insertAfter = hooks.insertWordAfterOpen;
        after(1000, [this, url, insertAfter] {
            m_model->pictureReader().loadFile(url);
            // The wait is counted from the start of loading: 1000 ms plus 12000 ms puts the
            // insertion about 13 s after launch. It goes by the clock and not by the end of the
            // load.
            if (insertAfter)
                after(12000, [this] { m_model->wordInsertion().insertIntoWord(std::nullopt, std::nullopt); });
        });
    }
}

void AppDelegate::runDemo()
{
    const QImage picture = LaunchSelfTests::demoPicture();
    if (!picture.isNull())
        m_model->setImage(picture, LocalText::of(QStringLiteral("示例公式")), true);
}

void AppDelegate::dumpMenu()
{
    for (const QString& line : LaunchSelfTests::menuLines(mainMenu()))
        printLine(line);
    // The exit is queued, and printLine has flushed each line by then.
    terminate();
}

void AppDelegate::dumpWindows()
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        // Goes through Qt's message handler, not printLine, and the program keeps running
        // afterwards.
        qInfo().noquote() << LaunchSelfTests::windowLine(window);
    }
}

void AppDelegate::runRenderSelfTest(const QString& latex, const QString& stem)
{
    // Scripts read the exit status: success only once every file is written.
    RenderSelfTest::run(latex, stem).then(this, [](const RenderSelfTest::Outcome& outcome) {
        // With the delegate as context, this runs on its thread and is dropped if the delegate is
        // gone.
        printLine(outcome.line);
        terminate(outcome.ok ? 0 : 1);
    });
}

void AppDelegate::runBuildScript()
{
    const QString script = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../Scripts/build-word-addin.sh"));
    // Resolves the dots by text alone: from /a/build/bin the script is
    // /a/Scripts/build-word-addin.sh.
    const QString cleaned = QDir::cleanPath(script);
    // Holds one pool thread until the script ends. It captures the path and not the delegate, and
    // the QProcess is made inside because it must be used on the thread that owns it.
    QThreadPool::globalInstance()->start([cleaned] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // A script that asks for input reads end of file instead of waiting forever.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("/bin/zsh"), {cleaned});
        // Fails when the shell itself cannot start. A missing script still starts the shell and
        // shows up in the exit code logged at the end.
        if (!process.waitForStarted(-1)) {
            WordBridge::log(QStringLiteral("word-addin 构建脚本没跑起来：") + process.errorString() + QStringLiteral("（script=")
                            + cleaned + QStringLiteral("）"));
            return;
        }
        QByteArray output;
        while (process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(-1);
            output += process.readAll();
        }
        // Picks up what arrived between the last read and the end of the process.
        output += process.readAll();
        QString text = QString::fromUtf8(output);
        // Decoding turns invalid bytes into U+FFFD. If that character appears but its own UTF-8
        // bytes are not in the output, decoding made it: a lone 0xFF clears the text, while a
        // U+FFFD the script printed itself keeps it. The exit code is logged either way.
        if (text.contains(QChar::ReplacementCharacter) && !output.contains("\xef\xbf\xbd"))
            text.clear(); // not UTF-8
        WordBridge::log(QStringLiteral("word-addin 构建脚本退出码=") + QString::number(process.exitCode()) + QLatin1Char('\n') + text);
    });
}
