/*
 * Drives the settings sheet's engine and model panes through real clicks and compares what they
 * show with the files on disk, the installer and the stored settings. A test typically places or
 * removes model files under the models root, opens the sheet, selects a pane and reads its labels.
 * Files changed while the sheet is open are picked up by selecting another pane and coming back,
 * so that pair of calls recurs. Downloads go to a loopback server or to a port where nothing
 * listens. They run on the installer shared by all sheets of a test, so tests wait first for the
 * installer and then for the pane, which may lag behind it.
 */
#include "SettingsFixture.h"

#include "LoopbackHttpServer.h"
#include "TestEnvironment.h"
#include "core/FileVersion.h"
#include "engines/ModelLoadFailures.h"
#include "engines/PPFormulaModelLocation.h"
#include "settings/EnginePane.h"
#include "settings/LineLimitedLabel.h"
#include "settings/ModelFolderRow.h"
#include "settings/PPFormulaModelPane.h"
#include "settings/TexoModelPane.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/HoverRow.h"
#include "ui/StatusDot.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

using Pane = SettingsView::Pane;

namespace {

// Each test starts from an empty models root. Files left by an earlier test would make a pane say
// installed where the test expects a missing model.
class ModelPanesTest : public SettingsFixture
{
protected:
    void SetUp() override { QDir(TexoModelLocation::modelsRoot()).removeRecursively(); }
};

} // namespace

// The subtitle is computed without a sheet, from the engine kind and the installer. The same call
// gives another answer once files are placed, so the state of the disk is looked at per call. The
// AI engine has no local files and its subtitle gets no suffix.
TEST_F(ModelPanesTest, EngineSubtitlesTellWhetherTheLocalModelsAreReady)
{
    // These three strings are fixed in the language in force here. They serve for comparison only
    // until the language switch below, which is why the English case spells out its whole text.
    const QString texo = EngineKinds::subtitle(EngineKind::texo);
    const QString pp = EngineKinds::subtitle(EngineKind::ppformula);
    const QString ai = EngineKinds::subtitle(EngineKind::ai);
    // The suffix writes 80MB without a space, while the model pane's own label writes 80 MB. They
    // are separate texts and each is checked as it stands.
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::texo, installer), texo + QStringLiteral(" · 需下载 80MB"));
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::ppformula, installer), pp + QStringLiteral(" · 需放入模型文件"));
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::ai, installer), ai);

    // One mixed-model file is not enough.
    placeModelFiles(QStringLiteral("ppformulanet"), {QStringLiteral("model.onnx")});
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::ppformula, installer), pp + QStringLiteral(" · 需放入模型文件"));

    // Both models are completed together, so the next checks also show that each engine looks at
    // its own folder.
    placeTexoFiles();
    placeModelFiles(QStringLiteral("ppformulanet"), PPFormulaModelLocation::requiredFiles());
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::texo, installer), texo + QStringLiteral(" · 已就绪"));
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::ppformula, installer), pp + QStringLiteral(" · 已就绪"));
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::ai, installer), ai);

    // In English the suffix is translated around the translated subtitle.
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(EnginePane::engineSubtitle(EngineKind::texo, installer),
              QStringLiteral("Formula-only model · Offline · Results in seconds · Ready"));
}

// One click must reach four places: the settings object, the stored default, the engine name in
// the model and the marks of the rows. Each is checked on its own because one could be updated
// without the others.
TEST_F(ModelPanesTest, ChoosingAnEngineRowStoresItAndNamesItInTheStatusBar)
{
    SettingsView* view = openSheet();
    EnginePane* pane = view->enginePane();
    // The rest of the test relies on this starting choice: the click on another row has to be a
    // real change.
    EXPECT_EQ(settings.engine(), EngineKind::texo);
    EXPECT_TRUE(pane->row(EngineKind::texo)->isSelected());
    EXPECT_EQ(pane->mark(EngineKind::texo)->symbol(), QStringLiteral("largecircle.fill.circle"));
    EXPECT_EQ(pane->mark(EngineKind::ai)->symbol(), QStringLiteral("circle"));

    QTest::mouseClick(pane->row(EngineKind::ai), Qt::LeftButton);
    EXPECT_EQ(settings.engine(), EngineKind::ai);
    EXPECT_EQ(defaults.string(QStringLiteral("engineKind")), QStringLiteral("ai"));
    EXPECT_EQ(model->lastEngineName(), QStringLiteral("AI 高精度"));
    EXPECT_TRUE(pane->row(EngineKind::ai)->isSelected());
    EXPECT_FALSE(pane->row(EngineKind::texo)->isSelected());

    // The chosen row again writes the name again (the status bar may show another one).
    model->setLastEngineName(QStringLiteral("手动编辑"));
    // The engine setting already has this value, so nothing changes in the settings. The name is
    // written back only if the click itself does it, not a reaction to a changed setting.
    QTest::mouseClick(pane->row(EngineKind::ai), Qt::LeftButton);
    EXPECT_EQ(model->lastEngineName(), QStringLiteral("AI 高精度"));

    // A mixed model placed by hand shows the next time the pane shows.
    EXPECT_TRUE(pane->subtitleLabel(EngineKind::ppformula)->text().endsWith(QStringLiteral(" · 需放入模型文件")));
    placeModelFiles(QStringLiteral("ppformulanet"), PPFormulaModelLocation::requiredFiles());
    view->setSelectedPane(Pane::about);
    view->setSelectedPane(Pane::engine);
    EXPECT_TRUE(pane->subtitleLabel(EngineKind::ppformula)->text().endsWith(QStringLiteral(" · 已就绪")));
}

// Walks one pane through not installed, installed and removed again. The texts, the button's label
// and the dot's colour must change together.
TEST_F(ModelPanesTest, FastModelPaneWithAndWithoutItsFiles)
{
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::texo);
    TexoModelPane* pane = view->texoPane();
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("未安装 · 需要下载约 80 MB"));
    EXPECT_EQ(pane->downloadButton()->text(), QStringLiteral("下载模型"));
    EXPECT_NE(pane->dot()->color(), Style::green());
    EXPECT_FALSE(pane->statusLine()->isVisible()) << "no status, no gap";
    EXPECT_FALSE(pane->progressBar()->isVisible());

    placeTexoFiles();
    view->setSelectedPane(Pane::engine);
    view->setSelectedPane(Pane::texo);
    // The size is that of the files in place, not the nominal 80 MB of the download. The small
    // files placed here come out as 0 MB.
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("已安装 · 0 MB"));
    EXPECT_EQ(pane->downloadButton()->text(), QStringLiteral("重新下载"));
    EXPECT_EQ(pane->dot()->color(), Style::green());

    // With every file there, downloading again fetches nothing.
    LoopbackHttpServer server;
    // The server is there to catch requests: the empty list below proves that nothing was fetched,
    // where an unreachable address could only have failed.
    installer.setBaseURLs({server.baseUrl()});
    pane->downloadButton()->click();
    // Read straight after the click with no wait, so the installer must settle this case within
    // the call and not through the event loop.
    EXPECT_EQ(installer.statusText(), QStringLiteral("模型已就绪"));
    EXPECT_TRUE(pane->statusLine()->isVisible());
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("模型已就绪"));
    EXPECT_EQ(pane->statusLine()->textColor(), Style::textSecondary());
    EXPECT_TRUE(server.requests().isEmpty());

    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("Installed · 0 MB"));
    // The sheet is closed before the files go, and a new one is opened afterwards. Its label is
    // then right from the start, without the pane being selected first.
    closeSheet();
    QDir(TexoModelLocation::modelsRoot()).removeRecursively();
    view = openSheet();
    EXPECT_EQ(view->texoPane()->stateLabel()->text(), QStringLiteral("Not installed · Needs a download of about 80 MB"));
}

// Files that are there but are not the model are named in the pane, in red, with what is
// wrong with them and the way out; the language switch reaches the text.
TEST_F(ModelPanesTest, FastModelPaneNamesAFileThatIsNotTheModel)
{
    placeTexoFiles();
    const QString folder = TexoModelLocation::defaultDirectory();
    QFile::remove(folder + QStringLiteral("/encoder_model.onnx"));
    // The decoder's content under the encoder's name gives a file that exists but lacks the
    // encoder's input. The removal above is needed because QFile::copy does not overwrite an
    // existing file and would return false.
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/decoder_model_merged.onnx"), folder + QStringLiteral("/encoder_model.onnx")));
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::texo);
    TexoModelPane* pane = view->texoPane();
    // All the file names are present, yet the model counts as not installed: a file has to be the
    // right model, not merely be there.
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("未安装 · 需要下载约 80 MB"));
    EXPECT_TRUE(pane->statusLine()->isVisible());
    EXPECT_EQ(pane->statusLine()->text(),
              QStringLiteral("encoder_model.onnx 不是快速识别的模型（没有输入 pixel_values）。点“下载模型”重新下载。"));
    EXPECT_EQ(pane->statusLine()->textColor(), Style::red());

    // The pane stays open over the switch, so the message must be built anew from the reason and
    // not kept as finished text.
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("encoder_model.onnx is not the Fast Recognition model "
                                                         "(no input pixel_values). Click “Download Model” to download it again."));
    closeSheet();

    QFile::remove(folder + QStringLiteral("/encoder_model.onnx"));
    view = openSheet();
    view->setSelectedPane(Pane::texo);
    EXPECT_FALSE(view->texoPane()->statusLine()->isVisible()) << "a missing file is only not installed";
}

// A file the runtime refused to load is named, with the runtime's reason, also after a
// download has failed since: the failure alone would not say which file is still not the
// model.
TEST_F(ModelPanesTest, AFileTheRuntimeRefusedIsNamedBesideAFailedDownload)
{
    placeTexoFiles();
    const QString encoder = TexoModelLocation::defaultDirectory() + QStringLiteral("/encoder_model.onnx");
    // The refusal is recorded for this path together with the file's current version. The files
    // must be in place before this line, since the version is dereferenced without a check.
    ASSERT_TRUE(ModelLoadFailures::shared().remember(encoder, *FileVersion::of(encoder), QStringLiteral("Protobuf parsing failed.")));
    // Nothing listens on this port, so the connection is refused at once and the download fails
    // without any outside network.
    installer.setBaseURLs({QStringLiteral("http://127.0.0.1:%1/texo").arg(LoopbackHttpServer::unusedPort())});
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::texo);
    TexoModelPane* pane = view->texoPane();
    // Kept without its closing full stop because two different endings follow it: the advice to
    // download before the attempt, and the reason for the failure after it.
    const QString why = QStringLiteral("encoder_model.onnx 无法被 ONNX Runtime 加载（Protobuf parsing failed.）");
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("未安装 · 需要下载约 80 MB"));
    EXPECT_EQ(pane->statusLine()->text(), why + QStringLiteral("。点“下载模型”重新下载。"));
    EXPECT_EQ(pane->statusLine()->textColor(), Style::red());

    pane->downloadButton()->click();
    // Two waits in this order: the installer finishes first, while the pane may go on showing the
    // run for a moment. The download button coming back tells that the pane has caught up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer.errorMessage().has_value() && !installer.isDownloading(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->downloadButton()->isVisible(); }, 10000));
    EXPECT_EQ(pane->statusLine()->text(), why + QStringLiteral("。下载失败：127.0.0.1 拒绝了连接"));
    EXPECT_EQ(pane->statusLine()->textColor(), Style::red());
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("encoder_model.onnx could not be loaded by ONNX Runtime (Protobuf parsing "
                                                         "failed.). Download failed: 127.0.0.1 refused the connection"));
    closeSheet();
    QDir(TexoModelLocation::modelsRoot()).removeRecursively();
}

// The download runs against a real server: progress while it runs, cancel, and a failure
// in red on at most three lines.
TEST_F(ModelPanesTest, DownloadShowsProgressCancelsAndFailsInRed)
{
    LoopbackHttpServer server;
    // The body is 400 KB sent in pieces of 16 KB with 40 ms between them: 25 pieces, so about one
    // second. That leaves time to see progress and to cancel before the end.
    LoopbackHttpServer::Response slow = LoopbackHttpServer::Response::text(200, QByteArray(400 * 1024, 'x'),
                                                                           "application/octet-stream");
    slow.chunkSize = 16 * 1024;
    slow.chunkDelayMs = 40;
    server.setFallback([slow](const LoopbackHttpServer::Request&) { return slow; });
    installer.setBaseURLs({server.baseUrl()});

    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::texo);
    TexoModelPane* pane = view->texoPane();
    pane->downloadButton()->click();
    // These checks follow the click directly, so the pane must switch to its running state before
    // the event loop turns. Only the progress value needs a wait, as bytes have to arrive first.
    EXPECT_TRUE(installer.isDownloading());
    EXPECT_TRUE(pane->progressBar()->isVisible());
    EXPECT_EQ(pane->progressBar()->width(), 110);
    EXPECT_TRUE(pane->cancelButton()->isVisible());
    EXPECT_EQ(pane->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_FALSE(pane->downloadButton()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->progressBar()->value() > 0; }, 10000));

    pane->cancelButton()->click();
    // Cancelling also takes effect within the click, and it leaves a neutral status text rather
    // than a failure.
    EXPECT_FALSE(installer.isDownloading());
    EXPECT_FALSE(pane->progressBar()->isVisible());
    EXPECT_TRUE(pane->downloadButton()->isVisible());
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("已取消"));

    // The download belongs to the installer: closing the sheet leaves it running, and a
    // new sheet shows where it stands.
    pane->downloadButton()->click();
    closeSheet();
    EXPECT_TRUE(installer.isDownloading());
    view = openSheet();
    view->setSelectedPane(Pane::texo);
    EXPECT_TRUE(view->texoPane()->progressBar()->isVisible());
    // The resumed view's download is stopped before the server's answer is changed, so the next
    // click starts a fresh run that meets only the 404.
    view->texoPane()->cancelButton()->click();

    server.setFallback([](const LoopbackHttpServer::Request&) {
        // Eight bytes repeated 200 times make a body of 1600 bytes. Whatever the pane takes from
        // such an answer, the status must stay within its three lines.
        return LoopbackHttpServer::Response::text(404, QByteArray("missing ").repeated(200));
    });
    view->texoPane()->downloadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer.errorMessage().has_value() && !installer.isDownloading(); }, 10000));
    // A failure that came at once is shown after the run has been seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->texoPane()->downloadButton()->isVisible(); }, 10000));
    LineLimitedLabel* status = view->texoPane()->statusLine();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->textColor(), Style::red());
    EXPECT_EQ(status->maximumLines(), 3);
    EXPECT_LE(status->shownLines().size(), 3);
    EXPECT_TRUE(view->texoPane()->downloadButton()->isVisible());
}

// A failed download says why, in the language in force. Files put in place by hand after
// it: the pane shows the model installed, with no red failure beside it; the installer keeps
// its error until its next run.
TEST_F(ModelPanesTest, AFailedDownloadSaysWhyUntilTheFilesArePlacedByHand)
{
    LoopbackHttpServer server;
    server.setFallback([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::text(404, "missing"); });
    installer.setBaseURLs({server.baseUrl()});
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::texo);
    TexoModelPane* pane = view->texoPane();
    pane->downloadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer.errorMessage().has_value() && !installer.isDownloading(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->downloadButton()->isVisible(); }, 10000));
    ASSERT_TRUE(pane->statusLine()->isVisible());
    // Why, not only that it failed.
    EXPECT_EQ(pane->statusLine()->text(), *installer.errorMessage());
    // The prefix alone would satisfy a check for failure, so the next line also demands that
    // something follows it. The reason is then cut off behind the prefix and compared by itself.
    EXPECT_TRUE(pane->statusLine()->text().startsWith(QStringLiteral("下载失败：")));
    EXPECT_GT(pane->statusLine()->text().size(), QStringLiteral("下载失败：").size());

    // The installer's text follows a switch of the language, there and back, the server's
    // own status line kept beside.
    const QString reason = pane->statusLine()->text().mid(QStringLiteral("下载失败：").size());
    EXPECT_EQ(reason, QStringLiteral("服务器上没有这个文件（HTTP 404 Not Found）"));
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("Download failed: The server has no such file (HTTP 404 Not Found)"));
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("Not installed · Needs a download of about 80 MB"));
    language->setSelection(AppLanguage::zhHans);
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("下载失败：") + reason);

    placeTexoFiles();
    // Leaving the pane and returning makes it look at the files placed while it was open.
    view->setSelectedPane(Pane::engine);
    view->setSelectedPane(Pane::texo);
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("已安装 · 0 MB"));
    EXPECT_EQ(pane->dot()->color(), Style::green());
    EXPECT_FALSE(pane->statusLine()->isVisible());
    // The error is only hidden by the pane, not cleared. The last part of the test depends on
    // this: once the files are gone, the same error shows again without a new download.
    EXPECT_TRUE(installer.errorMessage().has_value());

    // Without the files the failure applies again.
    QDir(TexoModelLocation::modelsRoot()).removeRecursively();
    view->setSelectedPane(Pane::engine);
    view->setSelectedPane(Pane::texo);
    EXPECT_TRUE(pane->statusLine()->isVisible());
    EXPECT_EQ(pane->statusLine()->textColor(), Style::red());
}

// Offline, a download fails before anything could be painted. Asked again, the pane still
// shows that it ran: the download runs on screen for a moment, then the failure shows again,
// in the language in force, the network's reason included.
TEST_F(ModelPanesTest, ARetryThatFailsAgainAtOnceIsSeenToRun)
{
    installer.setBaseURLs({QStringLiteral("http://127.0.0.1:%1/texo").arg(LoopbackHttpServer::unusedPort())});
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::texo);
    TexoModelPane* pane = view->texoPane();
    const QString failure = QStringLiteral("下载失败：127.0.0.1 拒绝了连接");
    pane->downloadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->statusLine()->text() == failure; }, 10000)) << pane->statusLine()->text().toStdString();

    // Created after the first failure has been shown, so it counts the signals of the retry alone.
    QSignalSpy failures(&installer, &TexoModelInstaller::errorMessageChanged);
    QElapsedTimer clock;
    // Started before the click, so the time measured is never shorter than the time the pane has
    // held the run on screen. The lower bound checked further down relies on that.
    clock.start();
    pane->downloadButton()->click();
    EXPECT_TRUE(pane->progressBar()->isVisible());
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("正在下载 encoder_model.onnx…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer.isDownloading(); }, 10000));
    // The installer already has its error here while the pane may still show the run. The delay
    // belongs to the pane, and the installer's state is not held back.
    EXPECT_EQ(installer.errorMessage(), failure);
    // Held on screen for a while from the click (judged only while that while lasts).
    const bool heldStill = clock.elapsed() < TexoModelPane::retryShownFor.count() - 100;
    // All three parts are read at once, right after the clock. On a slow machine the hold may be
    // nearly over by then; with less than 100 ms of it left, the result is not judged.
    const bool shownRunning = pane->progressBar()->isVisible() && pane->cancelButton()->isVisible()
        && pane->statusLine()->text() == QStringLiteral("正在下载 encoder_model.onnx…");
    if (heldStill) {
        EXPECT_TRUE(shownRunning) << "the failure came back before the run could be seen";
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->statusLine()->text() == failure; }, 10000));
    // The failure text may return only after the full hold, so a pane that showed it early fails
    // here even if the check above was skipped.
    EXPECT_GE(clock.elapsed(), TexoModelPane::retryShownFor.count());
    EXPECT_EQ(pane->statusLine()->textColor(), Style::red());
    EXPECT_FALSE(pane->progressBar()->isVisible());
    EXPECT_TRUE(pane->downloadButton()->isVisible());
    EXPECT_EQ(failures.count(), 2); // cleared, then failed afresh

    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("Download failed: 127.0.0.1 refused the connection"));

    // Cancel is shown at once, even while a failed run is held on screen.
    pane->downloadButton()->click();
    // Clicked without a wait in between, so the hold has only just begun. The pane must drop it
    // and not finish the time first.
    pane->cancelButton()->click();
    EXPECT_FALSE(pane->progressBar()->isVisible());
    EXPECT_EQ(pane->statusLine()->text(), QStringLiteral("Cancelled"));
}

TEST_F(ModelPanesTest, MixedModelPaneShowsItsFilesAndTheirSize)
{
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::ppformula);
    PPFormulaModelPane* pane = view->ppformulaPane();
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("未安装 · 需要 model.onnx + tokenizer.json"));

    const QString folder = TexoModelLocation::modelsRoot() + QStringLiteral("/ppformulanet");
    QDir().mkpath(folder);
    // The two sizes add up to 1,548,000 bytes, which the pane shows as 1.5 MB, so the label covers
    // both files and not just the model. Zero bytes suffice as content: this pane reports the
    // files installed without their being a loadable model.
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("model.onnx"), 1'500'000}, {QStringLiteral("tokenizer.json"), 48'000}}) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when it goes out of scope at the end of each pass, so its full size
        // is on disk before the pane is shown again.
        file.write(QByteArray(bytes, '\0'));
    }
    view->setSelectedPane(Pane::engine);
    view->setSelectedPane(Pane::ppformula);
    EXPECT_EQ(pane->stateLabel()->text(), QStringLiteral("已安装 · 1.5 MB"));
    EXPECT_EQ(pane->dot()->color(), Style::green());
}

TEST(PPFormulaModelPane, SizesInDecimalUnits)
{
    // Units step at 1000, not 1024. KB are rounded to whole numbers (48,600 gives 49), MB keep one
    // decimal (687,318,000 gives 687.3) and GB two (2,345,000,000 gives 2.35). A decimal that
    // would be zero is dropped, so 1,000,000 reads 1 MB. The values 999 and 1000 sit on either
    // side of the first step.
    const QList<std::pair<qint64, QString>> cases = {
        {0, QStringLiteral("0 B")},          {999, QStringLiteral("999 B")},
        {1000, QStringLiteral("1 KB")},      {48'600, QStringLiteral("49 KB")},
        {1'000'000, QStringLiteral("1 MB")}, {687'318'000, QStringLiteral("687.3 MB")},
        {80'132'178, QStringLiteral("80.1 MB")}, {2'345'000'000, QStringLiteral("2.35 GB")},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(PPFormulaModelPane::byteCountText(bytes), text) << bytes;
}

// "Open model folder" makes the folder first, so it opens even before any file is there.
TEST_F(ModelPanesTest, OpenModelFolderCreatesTheFolderAndOpensIt)
{
    // Stands in for the desktop's opener and records the URLs, so no file manager starts during
    // the test.
    FakeOpener opener;
    SettingsView* view = openSheet();
    for (const auto& [pane, subfolder] : {std::pair{Pane::texo, QStringLiteral("texo")},
                                          std::pair{Pane::ppformula, QStringLiteral("ppformulanet")}}) {
        view->setSelectedPane(pane);
        // Found by type inside the pane, so the same loop serves both panes. The result is null if
        // the pane has no such row, hence the assertion before it is used.
        ModelFolderRow* row = view->paneWidget(pane)->findChild<ModelFolderRow*>();
        ASSERT_TRUE(row);
        const QString folder = TexoModelLocation::modelsRoot() + QLatin1Char('/') + subfolder;
        EXPECT_EQ(row->pathLabel()->text(), folder);
        // Selecting the pane must not create the folder; only the click may. Without this check
        // the one after the click would prove nothing.
        ASSERT_FALSE(QFileInfo::exists(folder));
        // Emptied on each pass so that the count of one and the first entry belong to this click
        // alone.
        opener.opened.clear();
        row->button()->click();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_TRUE(opener.opened[0].isLocalFile());
        // The path is normalised first, so a trailing or doubled slash in the URL does not count
        // as a difference.
        EXPECT_EQ(QDir::cleanPath(opener.opened[0].toLocalFile()), folder);
    }
}

TEST_F(ModelPanesTest, ALongModelsPathIsCutInTheMiddle)
{
    const QByteArray old = qgetenv("QUILLEX_MODEL_DIR");
    // Eight repeats of a 22-character part give 176 characters on top of the test root, more than
    // the row is meant to show in full.
    const QString deep = TestEnvironment::root() + QStringLiteral("/") + QStringLiteral("very-long-folder-name/").repeated(8)
                         + QStringLiteral("models");
    // Set before the sheet is opened, because the pane takes its folder from the models root that
    // this variable moves.
    qputenv("QUILLEX_MODEL_DIR", deep.toUtf8());
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::texo);
    ElidedLabel* path = view->texoPane()->folderRow()->pathLabel();
    // One turn of the event loop lets pending layout work run, so the label has its width before
    // the shortened text is read.
    QTest::qWait(0);
    EXPECT_EQ(path->text(), deep + QStringLiteral("/texo"));
    // The label keeps the full path as its text and shortens only what it shows. The ellipsis must
    // leave the end readable, since the last folder tells which model it is.
    const QString shown = path->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("texo"))) << shown.toStdString();
    // The long path must be cut to fit the sheet, not push the sheet wider.
    EXPECT_EQ(view->width(), 660);
    // Put back for the tests that follow in the same process. The checks above use EXPECT, which
    // carries on after a failure; an ASSERT there would return early and leave the changed folder
    // in force.
    qputenv("QUILLEX_MODEL_DIR", old);
}
