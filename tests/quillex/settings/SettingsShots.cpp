// Screenshots of the settings sheet, every pane and the states worth looking at, for people
// to check by eye (scripts/screenshots runs it under Xvfb in both languages). The sheet and
// its panes are the program's own (the fast model idle, downloading, failed and installed);
// the download and the AI service answer from a loopback server, and the hot-key grab is
// played so that a refusal can be shown.
//
//   quillex_settings_shots <out-folder> zh-Hans|en
//
// Writes <out>/<language>-settings-<n>-<state>.png at the sheet's frame.
#include "../platform/HotKeyTestDoubles.h"
#include "LoopbackHttpServer.h"
#include "ScratchStores.h"
#include "TestEnvironment.h"
#include "WindowShots.h"

#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "engines/TexoModelInstaller.h"
#include "engines/TexoModelLocation.h"
#include "model/AppModel.h"
#include "platform/HotKeyManager.h"
#include "settings/AIServicePane.h"
#include "settings/GeneralPane.h"
#include "settings/SettingsView.h"
#include "settings/SwitchRow.h"
#include "settings/TexoModelPane.h"
#include "settings/WordPane.h"
#include "shell/Launcher.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "ui/Style.h"
#include "ui/Switch.h"
#include "views/SettingsSheetHost.h"
#include "word/WordFacade.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdio>

namespace {

// Wraps `content` in the reply shape of a chat completion, choices[0].message.content, with the
// other fields left out.
LoopbackHttpServer::Response chatReply(const QString& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    return LoopbackHttpServer::Response::json(
        200, QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}})
                 .toJson());
}

} // namespace

int main(int argc, char** argv)
{
    // This and the next call come before QApplication is constructed, so whatever they set up in
    // the process is in place when Qt starts.
    TestEnvironment::isolate();
    Launcher::settleProcess();
    QApplication app(argc, argv);
    Style::applyTo(app);
    // Without a target the program ends with 2; a sheet that does not appear ends it with 1, so a
    // calling script can tell the two apart.
    const auto target = WindowShots::target("quillex_settings_shots");
    if (!target)
        return 2;
    const QString out = target->folder;
    const QString language = target->language;

    ScratchStores stores;
    AppSettings& settings = stores.settings;
    HistoryStore& history = stores.history;
    AppModel::Services services;
    // A future that is already finished and holds no picture: each render request of the model
    // ends at once with nothing.
    services.renderSVG = [](const QString&, double, const QString&) {
        return QtFuture::makeReadyFuture(std::optional<FormulaImage::Rendered>());
    };
    AppModel model(settings, history, services);
    model.setLatex(QStringLiteral("\\frac{a}{b}"));

    LoopbackHttpServer server;
    // 8 MiB in chunks of 64 KiB makes 128 chunks; at 30 ms each, one response lasts about 3.8
    // seconds, long enough to catch the pane in the middle of a download.
    LoopbackHttpServer::Response slow =
        LoopbackHttpServer::Response::text(200, QByteArray(8 * 1024 * 1024, 'x'), "application/octet-stream");
    slow.chunkSize = 64 * 1024;
    slow.chunkDelayMs = 30;
    // Requests without a route of their own, the model files among them, get this answer. The
    // lambda holds its own copy of `slow`.
    server.setFallback([slow](const LoopbackHttpServer::Request&) { return slow; });
    server.route("/v1/chat/completions", chatReply(QStringLiteral("\\int_0^1 x^2\\,dx=\\frac{1}{3}")));
    server.route("/bad/chat/completions",
                 LoopbackHttpServer::Response::json(401, R"({"error":{"message":"Invalid API key: the key was rejected by the service"}})"));
    TexoModelInstaller installer;
    installer.setBaseURLs({server.baseUrl()});

    // Declared before hotKeys, so it is destroyed after the manager that holds the fake. A
    // combination is added to its refused set near the end.
    FakeHotKey::State grabs;
    HotKeyManager hotKeys(std::make_unique<FakeHotKey>(grabs));
    hotKeys.registerHotKey(19, 768);

    SettingsView::Services parts;
    parts.installer = &installer;
    parts.hotKeys = &hotKeys;
    // Has to be set before the sheet is first asked for. `parts` is copied into the lambda but
    // holds plain pointers, so installer and hotKeys must outlive the sheet.
    SettingsSheetHost::contentFactory() = [parts](AppModel& shown, QWidget* sheet) -> QWidget* {
        return new SettingsView(shown, parts, sheet);
    };
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillex"));
    window.resize(900, 640);
    window.move(20, 20);
    window.show();
    SettingsSheetHost host(model, &window);
    // The sheet opens through the model's flag, not by a call to the host, which is the route
    // under which host.sheet() becomes available.
    model.setShowSettings(true);
    if (!QTest::qWaitFor([&] { return host.sheet() && host.sheet()->isVisible(); }, 5000)) {
        std::fprintf(stderr, "shots: the sheet was not shown\n");
        return 1;
    }
    QDialog* sheet = host.sheet();
    auto* view = sheet->findChild<SettingsView*>();

    int n = 0;
    // Each call takes the next number, so the names follow the order of the shots: the fourth call
    // in English gives <out>/en-settings-4-<state>.png. A shot added in the middle renumbers those
    // after it.
    auto file = [&](const QString& state) {
        return QStringLiteral("%1/%2-settings-%3-%4.png").arg(out, language).arg(++n).arg(state);
    };
    for (const SettingsView::Pane pane : SettingsView::allPanes()) {
        view->setSelectedPane(pane);
        WindowShots::shoot(sheet, file(SettingsView::rawValue(pane)));
    }

    // The fast model while it downloads.
    view->setSelectedPane(SettingsView::Pane::texo);
    installer.start();
    // Waits for more than 2 percent, so that the bar has visibly moved before the shot.
    WindowShots::waitFor([&] { return installer.progress() > 0.02; }, 10000);
    WindowShots::shoot(sheet, file(QStringLiteral("texo-downloading")));
    // Stops the slow transfer before the fallback changes, so that the failed download below
    // begins with a start of its own.
    installer.cancel();

    // A failed download, then the model in place.
    server.setFallback([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::text(404, QByteArray("missing ").repeated(200));
    });
    installer.start();
    // Both conditions are needed: the message is there and the download has stopped, so the shot
    // does not catch the change between the two states.
    WindowShots::waitFor([&] { return installer.errorMessage() && !installer.isDownloading(); }, 10000);
    WindowShots::shoot(sheet, file(QStringLiteral("texo-failed")));
    server.setFallback([slow](const LoopbackHttpServer::Request&) { return slow; });
    const QString texo = TexoModelLocation::modelsRoot() + QStringLiteral("/texo");
    QDir().mkpath(texo);
    // Opening for writing creates each required file empty, and the temporary QFile closes it at
    // once. Presence under the right names is all that is set up here.
    for (const QString& name : TexoModelLocation::requiredFiles())
        QFile(texo + u'/' + name).open(QIODevice::WriteOnly);
    // The files were put there without the installer, so the pane is told to look again; the same
    // goes for their removal below.
    view->texoPane()->refresh();
    WindowShots::shoot(sheet, file(QStringLiteral("texo-installed")));
    QDir(texo).removeRecursively();
    view->texoPane()->refresh();

    // The connection test: success, then a refusal.
    view->setSelectedPane(SettingsView::Pane::ai);
    // With /v1 as the base, the test's request reaches the /v1/chat/completions route and gets the
    // formula reply; with /bad it reaches the route that answers 401.
    settings.setAiBaseURL(server.baseUrl() + QStringLiteral("/v1"));
    settings.setAiModel(QStringLiteral("vision-model"));
    settings.setApiKey(QStringLiteral("sk-shots-0123456789"));
    AIServicePane* ai = view->aiPane();
    ai->runTest();
    WindowShots::waitFor([&] { return ai->testState().kind == SettingsView::TestState::Kind::success; }, 10000);
    WindowShots::shoot(sheet, file(QStringLiteral("ai-success")));
    settings.setAiBaseURL(server.baseUrl() + QStringLiteral("/bad"));
    ai->runTest();
    // The state may still be the success of the first run, so the wait asks for failure by name
    // and not just for a result.
    WindowShots::waitFor([&] { return ai->testState().kind == SettingsView::TestState::Kind::failure; }, 10000);
    WindowShots::shoot(sheet, file(QStringLiteral("ai-failure")));

    // The Word pane's notes: a failed installation and the round-trip test.
    view->setSelectedPane(SettingsView::Pane::word);
    view->wordPane()->toggleWordRibbon();
    // 2000 characters are too many for a round-trip link, so the test leaves its note without
    // opening anything.
    model.setLatex(QStringLiteral("x").repeated(2000));
    view->wordPane()->testRoundTrip();
    WindowShots::shoot(sheet, file(QStringLiteral("word-notes")));

    // The Word pane at its longest: native equations, with the double-click switch on.
    settings.setWordInsertFormat(WordInsertFormat::native);
    // Clicks the switch itself instead of changing a setting, so the pane goes through its own
    // handling of the choice.
    view->wordPane()->findChild<SwitchRow*>(QStringLiteral("wordDoubleClick"))->toggle()->click();
    WindowShots::shoot(sheet, file(QStringLiteral("word-longest")));

    // The recorder while it listens, then a combination another program holds.
    view->setSelectedPane(SettingsView::Pane::general);
    GeneralPane* general = view->generalPane();
    general->toggleRecording();
    WindowShots::shoot(sheet, file(QStringLiteral("general-recording")));
    // The second call ends the recording before the hot key is changed from here.
    general->toggleRecording();
    // The same pair of key code and modifiers is set just below. It must be in the refused set
    // before applyHotkey asks for the grab.
    grabs.refused.insert({40, 2304});
    settings.setHotkeyKeyCode(40);
    settings.setHotkeyModifiers(2304);
    general->applyHotkey();
    WindowShots::shoot(sheet, file(QStringLiteral("general-refused")));

    std::fflush(stdout);
    return 0;
}
