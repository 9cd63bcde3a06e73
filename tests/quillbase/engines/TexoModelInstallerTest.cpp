// The Texo model downloader against a real HTTP server on 127.0.0.1.
#include "engines/TexoModelInstaller.h"

#include "EngineTestSupport.h"
#include "L10nTestSupport.h"
#include "FullFileSystem.h"
#include "LoopbackHttpServer.h"
#include "ModelFiles.h"
#include "TestModels.h"
#include "core/FileVersion.h"
#include "core/NetworkFailure.h"
#include "engines/ModelLoadFailures.h"
#include "engines/TexoModelLocation.h"
#include "engines/TexoRunner.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <optional>

using Response = LoopbackHttpServer::Response;

namespace {

// The sizes in the published file table. They add up to 80132178 bytes, the total that
// InstalledSizeText checks.
constexpr qint64 kEncoder = 54168561;
constexpr qint64 kDecoder = 25946299;
constexpr qint64 kTokenizer = 17318;

QByteArray content(const char* seed, qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size);
    // The seed must not be empty, or this loop never ends. The last copy is cut so that the size
    // is exact: content("x", 5) is five bytes.
    while (bytes.size() < size)
        bytes += seed;
    bytes.truncate(size);
    return bytes;
}

// Runs the event loop from inside the test body, since replies and signals of the installer are
// delivered there; sleeping instead would stall the download. The condition is called many times
// and should change nothing.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the deadline, so a condition that came true in the last round of
    // events still counts.
    return done();
}

// For showing that nothing happens: it gives a stray request or a late signal the time to arrive
// before the test looks.
void spinFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Each test gets a new installer and server, but the model folder is the default one and shared,
// so it is emptied before and after. Both sources live on one server and differ in the path:
// /mirror is asked first and /hub second, which lets the request counts tell which source was
// used.
class TexoInstaller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        folder = TexoModelLocation::defaultDirectory();
        QDir(folder).removeRecursively();
        installer.setBaseURLs({server.baseUrl() + QStringLiteral("/mirror"), server.baseUrl() + QStringLiteral("/hub")});
        // The signals are recorded in order, because texts such as the switch of source are gone
        // again by the time a run ends.
        QObject::connect(&installer, &TexoModelInstaller::statusTextChanged,
                         [this](const QString& text) { statuses.append(text); });
        QObject::connect(&installer, &TexoModelInstaller::progressChanged,
                         [this](double value) { progressValues.append(value); });
        installer.setOnComplete([this] { ++completions; });
    }

    void TearDown() override { QDir(folder).removeRecursively(); }

    // A file as a finished download leaves it; valid content unless given.
    void place(const QString& name, std::optional<QByteArray> given = std::nullopt)
    {
        const QByteArray bytes = given ? *given : ModelFiles::texoFile(name);
        QDir().mkpath(folder);
        QFile f(folder + QLatin1Char('/') + name);
        // A failed assertion here leaves this helper, not the test that called it. The file is
        // closed, and so written out, when the helper returns.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList entries() const
    {
        // Hidden files are listed too, so a partial download left under a dot name would show up
        // in the tests that expect an empty folder.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // False when the download still runs after the 15 seconds of spinUntil. Waiting right after
    // start() works because a run that has something to fetch is marked as downloading before
    // start() returns.
    bool waitIdle() { return spinUntil([this] { return !installer.isDownloading(); }); }

    // The files the test serves are small: the installer checks them against these sizes.
    void expectSizes(qint64 encoder, qint64 decoder, qint64 tokenizer)
    {
        installer.setExpectedFiles({{QStringLiteral("encoder_model.onnx"), encoder},
                                    {QStringLiteral("decoder_model_merged.onnx"), decoder},
                                    {QStringLiteral("tokenizer.json"), tokenizer}});
    }

    LoopbackHttpServer server;
    TexoModelInstaller installer;
    QString folder;
    QStringList statuses;
    QList<double> progressValues;
    int completions = 0;
};

TEST_F(TexoInstaller, NothingMissingDownloadsNothing)
{
    for (const QString& name : TexoModelLocation::requiredFiles())
        place(name);
    // With nothing to fetch, start() reaches the finished state before it returns: the completion
    // callback runs once, and the downloading flag never changes, not even on and off again.
    int downloadingChanges = 0;
    QObject::connect(&installer, &TexoModelInstaller::isDownloadingChanged, [&] { ++downloadingChanges; });

    installer.start();
    EXPECT_EQ(installer.statusText(), QStringLiteral("模型已就绪"));
    EXPECT_EQ(installer.progress(), 1.0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(downloadingChanges, 0);
    EXPECT_TRUE(installer.isInstalled());
    // A request sent by mistake would reach the server only once events are processed.
    spinFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TexoInstaller, OnlyTheTokenizerMissing)
{
    place(QStringLiteral("encoder_model.onnx"));
    place(QStringLiteral("decoder_model_merged.onnx"));
    const QByteArray tokenizer = ModelFiles::texoTokenizer(kTokenizer);
    // 17318 bytes in pieces of 4096 make five pieces, so several progress steps are seen before
    // the file is complete.
    Response slow = Response::json(200, tokenizer);
    slow.chunkSize = 4096;
    slow.chunkDelayMs = 20;
    server.route("/mirror/tokenizer.json", slow);

    installer.start();
    // The present files count with their table sizes, not their sizes on disk.
    EXPECT_EQ(installer.completedBytes(), kEncoder + kDecoder);
    // The completed bytes already count the two present files, but the progress stays at 0 until
    // the first bytes arrive.
    EXPECT_EQ(installer.progress(), 0.0);
    EXPECT_TRUE(installer.isDownloading());
    EXPECT_EQ(installer.statusText(), QStringLiteral("正在下载 tokenizer.json…"));

    installer.start(); // a second start while downloading changes nothing
    EXPECT_EQ(installer.completedBytes(), kEncoder + kDecoder);

    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(installer.errorMessage());
    EXPECT_EQ(installer.progress(), 1.0);
    // The ready text does not give the table total, which would be 76 MB: the one file fetched has
    // 17318 bytes, and that shows as 0 MB.
    EXPECT_EQ(installer.statusText(), QStringLiteral("模型已就绪（0 MB）"));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.requestCount("/mirror/tokenizer.json"), 1);

    // From the first bytes the progress sits at the cap until the file is saved.
    ASSERT_GE(progressValues.size(), 2);
    // The two present files alone are 80114860 of 80132178 bytes, about 0.9998 and so above the
    // cap. That is why the first value is already 0.999, and why 1.0 is left for the saved file.
    EXPECT_EQ(progressValues.first(), 0.999);
    EXPECT_EQ(progressValues.last(), 1.0);
    // A file under a megabyte is counted in kilobytes.
    EXPECT_TRUE(statuses.contains(QStringLiteral("正在下载 tokenizer.json（17 / 17 KB）"))) << statuses.join("|").toStdString();

    QFile saved(folder + QStringLiteral("/tokenizer.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), tokenizer);
    EXPECT_EQ(entries(), (QStringList{"decoder_model_merged.onnx", "encoder_model.onnx", "tokenizer.json"}));
}

// The running count reads in the interface language too.
TEST_F(TexoInstaller, TheRunningCountInEnglish)
{
    LanguageScope english(ResolvedLanguage::en);
    place(QStringLiteral("encoder_model.onnx"));
    place(QStringLiteral("decoder_model_merged.onnx"));
    // The body is the same JSON object over and over, cut to the table size. Only its length
    // matters for the count; whether the file is accepted is not checked here.
    server.route("/mirror/tokenizer.json", Response::json(200, content("{\"model\":{\"vocab\":{}}}", kTokenizer)));
    installer.start();
    EXPECT_EQ(installer.statusText(), QStringLiteral("Downloading tokenizer.json…"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(statuses.contains(QStringLiteral("Downloading tokenizer.json (17 / 17 KB)"))) << statuses.join("|").toStdString();
}

TEST_F(TexoInstaller, NotFoundEverywhereLeavesNoFile)
{
    // The fallback answers each path without a route, so both sources fail on the first file.
    server.setFallback([](const LoopbackHttpServer::Request&) {
        return Response::html(404, "<html><body>Entry not found</body></html>");
    });
    installer.start();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(installer.statusText(), QStringLiteral("下载失败"));
    EXPECT_EQ(installer.errorMessage(), QStringLiteral("下载失败：服务器上没有这个文件（HTTP 404 Not Found）"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("换源重试…")));
    // One try per source: a 404 is not repeated at the same source, and the decoder and the
    // tokenizer are not asked for once the encoder has failed at both.
    EXPECT_EQ(server.requestCount("/mirror/encoder_model.onnx"), 1);
    EXPECT_EQ(server.requestCount("/hub/encoder_model.onnx"), 1);
    EXPECT_EQ(server.requests().size(), 2); // the run ends at the second failure
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_LT(installer.progress(), 1.0);
    EXPECT_EQ(completions, 0);
}

TEST_F(TexoInstaller, FirstSourceFailureRetriesFromTheSecond)
{
    LoopbackHttpServer cdn; // the hub hands the big file to another host
    const QByteArray encoder = ModelFiles::texoEncoder(1200000);
    const QByteArray decoder = ModelFiles::texoDecoder(1000);
    const QByteArray tokenizer = ModelFiles::texoTokenizer();
    // The encoder served has 1200000 bytes against 2000000 in the table. That is more than half
    // and so still plausible, and it makes the two numbers in the running count differ.
    expectSizes(2000000, 1000, tokenizer.size());
    Response unsized = Response::text(200, encoder, "application/octet-stream");
    // With no Content-Length the installer can't learn the real total from the reply. The pieces
    // of 400000 bytes with pauses between them let the running count be seen.
    unsized.withContentLength = false;
    unsized.chunkSize = 400000;
    unsized.chunkDelayMs = 30;
    cdn.route("/blob/encoder", unsized);
    server.route("/mirror/encoder_model.onnx", Response::text(502, "bad gateway"));
    // The redirect leads to another port, so the download has to follow it across hosts.
    server.route("/hub/encoder_model.onnx", Response::redirect(302, cdn.baseUrl() + QStringLiteral("/blob/encoder")));
    server.route("/hub/decoder_model_merged.onnx", Response::text(200, decoder, "application/octet-stream"));
    server.route("/hub/tokenizer.json", Response::json(200, tokenizer));

    installer.start();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(installer.errorMessage()) << installer.errorMessage().value_or("").toStdString();
    // About 1.2 million bytes were fetched in all, which is 1.1 MB and shown as 1.
    EXPECT_EQ(installer.statusText(), QStringLiteral("模型已就绪（1 MB）"));
    ASSERT_GE(statuses.size(), 2);
    EXPECT_EQ(statuses[0], QStringLiteral("正在下载 encoder_model.onnx…"));
    EXPECT_EQ(statuses[1], QStringLiteral("换源重试…"));
    // Without a length from the server the table size stays the total.
    EXPECT_TRUE(statuses.contains(QStringLiteral("正在下载 encoder_model.onnx（1.1 / 2 MB）"))) << statuses.join("|").toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("正在下载 decoder_model_merged.onnx（1 / 1 KB）")));
    // Each saved file moves from the running count into the completed bytes, never both.
    EXPECT_TRUE(std::is_sorted(progressValues.begin(), progressValues.end()));
    // The index stays at the second source after the 502, which is why the decoder is never asked
    // of the mirror.
    EXPECT_EQ(installer.baseIndex(), 1);
    EXPECT_EQ(server.requestCount("/mirror/encoder_model.onnx"), 1);
    EXPECT_EQ(server.requestCount("/mirror/decoder_model_merged.onnx"), 0);
    EXPECT_EQ(server.requestCount("/hub/tokenizer.json"), 1);
    EXPECT_TRUE(installer.isInstalled());
    QFile saved(folder + QStringLiteral("/encoder_model.onnx"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), encoder);

    // The switch holds for later runs of the process, and only missing files are fetched.
    QFile::remove(folder + QStringLiteral("/tokenizer.json"));
    installer.start();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.requestCount("/hub/tokenizer.json"), 2);
    EXPECT_EQ(server.requestCount("/mirror/tokenizer.json"), 0);
    EXPECT_EQ(server.requestCount("/hub/encoder_model.onnx"), 1);
}

TEST_F(TexoInstaller, OneBaseFromTheEnvironmentFailsAtOnce)
{
    // An empty list removes the addresses given in SetUp, so the installer takes its bases from
    // the environment variable instead.
    installer.setBaseURLs({});
    expectSizes(100, 100, 50);
    qputenv("QUILLEX_MODEL_BASE_URL", (server.baseUrl() + QStringLiteral("/own")).toUtf8());
    server.route("/own/encoder_model.onnx", Response::text(200, ModelFiles::texoEncoder(100), "application/octet-stream"));
    server.route("/own/decoder_model_merged.onnx", Response::text(503, "busy"));
    installer.start();
    const bool idle = waitIdle();
    // Unset before the assertion: ASSERT_TRUE returns from the test, and the variable would then
    // redirect later tests in this process. It stays set during the whole run, so it does not
    // matter when the installer reads it.
    qunsetenv("QUILLEX_MODEL_BASE_URL");
    ASSERT_TRUE(idle);
    EXPECT_EQ(installer.statusText(), QStringLiteral("下载失败"));
    EXPECT_EQ(installer.errorMessage(), QStringLiteral("下载失败：服务器出错（HTTP 503 Service Unavailable）"));
    // With a single base there is nothing to switch to, so the first failure ends the run.
    EXPECT_FALSE(statuses.contains(QStringLiteral("换源重试…")));
    EXPECT_EQ(entries(), QStringList{"encoder_model.onnx"}); // the finished file stays
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(TexoInstaller, InterruptedTransfersNeverPlaceAFile)
{
    // The connection closes early on one source and goes silent on the other.
    Response cut = Response::text(200, content("x", 200000), "application/octet-stream");
    // The header still promises 200000 bytes while the body ends after 50000, so the shortfall can
    // be noticed.
    cut.bodyLimit = 50000;
    Response silent = cut;
    // The connection stays open without sending more. Nothing but the stall timeout can end this
    // transfer, hence the short 300 ms below.
    silent.stallAfterLimit = true;
    server.route("/mirror/encoder_model.onnx", cut);
    server.route("/hub/encoder_model.onnx", silent);
    installer.setStallTimeout(std::chrono::milliseconds(300));

    installer.start();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(statuses.contains(QStringLiteral("换源重试…")));
    EXPECT_EQ(installer.statusText(), QStringLiteral("下载失败"));
    // The message belongs to the last source tried. With the two routes exchanged it would report
    // the cut connection instead.
    EXPECT_EQ(installer.errorMessage(), QStringLiteral("下载失败：请求超时"));
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
    // Drops the connection that the silent route still holds open.
    server.closeConnections();
}

TEST_F(TexoInstaller, CancelStopsWithoutSwitchingSource)
{
    Response silent = Response::text(200, content("x", 100000), "application/octet-stream");
    silent.bodyLimit = 20000;
    silent.stallAfterLimit = true;
    server.route("/mirror/encoder_model.onnx", silent);

    installer.start();
    // Cancelling only after bytes have arrived tests a transfer in the middle: 20000 of 80132178
    // bytes is a tiny progress, but above 0.
    ASSERT_TRUE(spinUntil([this] { return installer.progress() > 0; }));
    installer.cancel();
    EXPECT_FALSE(installer.isDownloading());
    EXPECT_EQ(installer.statusText(), QStringLiteral("已取消"));
    // Aborting a request can still deliver a late failure. These 200 ms show that it neither
    // replaces the cancelled text nor starts the second source.
    spinFor(200);
    EXPECT_EQ(installer.statusText(), QStringLiteral("已取消"));
    EXPECT_FALSE(installer.errorMessage());
    EXPECT_EQ(server.requestCount("/hub/encoder_model.onnx"), 0);
    EXPECT_EQ(installer.baseIndex(), 0);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
    server.closeConnections();

    // A later start begins again at the first missing file.
    server.route("/mirror/encoder_model.onnx", Response::text(404, "gone"));
    server.route("/hub/encoder_model.onnx", Response::text(404, "gone"));
    installer.start();
    EXPECT_EQ(installer.statusText(), QStringLiteral("正在下载 encoder_model.onnx…"));
    // Lets the second run end, so that no transfer is under way when the folder is removed.
    ASSERT_TRUE(waitIdle());
}

// A captive portal, a proxy's error page or a damaged copy answers 200 with something else.
TEST_F(TexoInstaller, DownloadsThatAreNotModelFilesAreDeletedAndReported)
{
    const QByteArray portal = "<html><body>Please log in to use the Wi-Fi network.</body></html>";
    // The sizes are chosen so that no bad body is under half its table size: the portal page has
    // 65 bytes against 50 and 40, the tokenizer without a vocabulary 24 against 40. The refusal
    // must therefore come from the content.
    expectSizes(50, 3000, 40);
    const struct
    {
        const char* name;
        QString file;
        QByteArray bytes;
    } cases[] = {
        {"a portal page as the encoder", QStringLiteral("encoder_model.onnx"), portal},
        {"the decoder cut short", QStringLiteral("decoder_model_merged.onnx"), ModelFiles::texoDecoder(5000).left(3000)},
        {"a portal page as the tokenizer", QStringLiteral("tokenizer.json"), portal},
        {"a tokenizer without a vocabulary", QStringLiteral("tokenizer.json"), R"({"model":{"type":"BPE"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good files of the case before would otherwise count as present and not be fetched
        // again.
        QDir(folder).removeRecursively();
        server.clearRequests();
        for (const QByteArray base : {"/mirror/", "/hub/"}) {
            for (const QString& name : TexoModelLocation::requiredFiles()) {
                const QByteArray good = ModelFiles::texoFile(name, 5000);
                // Good and bad files carry the same content type, so a type of text/html alone
                // must not decide. The decoder case shows it: the encoder, sent as text/html, has
                // to be accepted first.
                server.route(base + name.toUtf8(), Response::text(200, name == c.file ? c.bytes : good, "text/html"));
            }
        }
        installer.start();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(installer.statusText(), QStringLiteral("下载失败"));
        EXPECT_EQ(installer.errorMessage(), QStringLiteral("下载失败：") + c.file + QStringLiteral(" 不是有效的模型文件，已删除"));
        // The run ends at the hub (after the mirror, the first time: the switch holds).
        EXPECT_EQ(server.requestCount("/hub/" + c.file.toUtf8()), 1);
        EXPECT_FALSE(entries().contains(c.file)) << entries().join(' ').toStdString();
        EXPECT_FALSE(installer.isInstalled());
        EXPECT_EQ(completions, 0);
    }
}

// A full disk is said as such, in either language; the file there before is kept.
TEST_F(TexoInstaller, AFullDiskIsReportedAsAFullDisk)
{
    expectSizes(5000, 5000, 50);
    // Both sources serve valid files of the right size, which leaves saving as the one step that
    // can fail.
    for (const QByteArray base : {"/mirror/", "/hub/"}) {
        for (const QString& name : TexoModelLocation::requiredFiles())
            server.route(base + name.toUtf8(), Response::text(200, ModelFiles::texoFile(name, 5000), "application/octet-stream"));
    }
    const struct
    {
        ResolvedLanguage language;
        QString full;
        QString tooBig;
    } cases[] = {
        {ResolvedLanguage::zhHans, QStringLiteral("保存 encoder_model.onnx 失败：磁盘空间不足"),
         QStringLiteral("保存 encoder_model.onnx 失败：文件超出允许的大小")},
        {ResolvedLanguage::en, QStringLiteral("Could not save encoder_model.onnx: the disk is full"),
         QStringLiteral("Could not save encoder_model.onnx: the file exceeds the allowed size")},
    };
    for (const auto& c : cases) {
        LanguageScope language(c.language);
        SCOPED_TRACE(c.full.toStdString());
        FullFileSystem disk(folder);
        const QByteArray old = "<html>an earlier portal page</html>";
        // An invalid file, so that start() fetches the encoder again. It is placed before the disk
        // is filled, as there would be no room for it afterwards.
        place(QStringLiteral("encoder_model.onnx"), old);
        disk.fill();

        installer.start();
        ASSERT_TRUE(waitIdle());
        // The space is given back before the checks and before the next round writes its own file.
        disk.free();
        // The helper has two ways to make a write fail. With its own file system mounted the write
        // meets a full disk; otherwise the expected reason is a file over the allowed size. Either
        // text stands alone, without the usual prefix of a failed download.
        EXPECT_EQ(installer.errorMessage(), disk.mounted() ? c.full : c.tooBig);
        QStringList left = entries();
        // The helper's own file is not a leftover of the download.
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{"encoder_model.onnx"});
        QFile kept(folder + QStringLiteral("/encoder_model.onnx"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old);
        EXPECT_FALSE(installer.isInstalled());
    }
}

// A server that answers every model file with something that parses but is not the model:
// the run fails saying why, nothing stays in the folder, and the model does not count as
// installed.
TEST_F(TexoInstaller, AGraphThatParsesButIsNotTheModelIsRefused)
{
    const QStringList pixels{QStringLiteral("pixel_values")};
    const QStringList decoderInputs{QStringLiteral("input_ids"), QStringLiteral("encoder_hidden_states")};
    const struct
    {
        const char* name;
        // The first two cases need the published table, where 54168561 bytes read as about 52 MB.
        // The other three use 5000-byte graphs that match their table, so the size passes and the
        // names of inputs and outputs decide. The size is judged first: the 65-byte graph lacks
        // the right names too, yet it is refused for its size.
        bool publishedSizes; // else the test's own table of 5000-byte graphs
        QString file;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"any small graph, as the published encoder", true, QStringLiteral("encoder_model.onnx"), ModelFiles::onnxModel(65),
         QStringLiteral("encoder_model.onnx 不是快速识别的模型（只有 65 B，应约 52 MB），已删除")},
        {"the engine's names, far too small", true, QStringLiteral("encoder_model.onnx"), ModelFiles::texoEncoder(4096),
         QStringLiteral("encoder_model.onnx 不是快速识别的模型（只有 4 KB，应约 52 MB），已删除")},
        {"another model's input", false, QStringLiteral("encoder_model.onnx"), ModelFiles::onnxModel(5000),
         QStringLiteral("encoder_model.onnx 不是快速识别的模型（没有输入 pixel_values），已删除")},
        {"no logits", false, QStringLiteral("decoder_model_merged.onnx"),
         ModelFiles::onnxModel(5000, decoderInputs, {QStringLiteral("scores")}),
         QStringLiteral("decoder_model_merged.onnx 不是快速识别的模型（没有输出 logits），已删除")},
        {"an input the engine does not give", false, QStringLiteral("encoder_model.onnx"),
         ModelFiles::onnxModel(5000, pixels + QStringList{QStringLiteral("mask")}, {QStringLiteral("last_hidden_state")}),
         QStringLiteral("encoder_model.onnx 不是快速识别的模型（多了输入 mask），已删除")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        server.clearRequests();
        // The table is set anew in each round, because the installer keeps the one from the round
        // before.
        installer.setExpectedFiles(c.publishedSizes ? TexoModelInstaller::files()
                                                    : QList<TexoModelInstaller::ModelFile>{
                                                          {QStringLiteral("encoder_model.onnx"), 5000},
                                                          {QStringLiteral("decoder_model_merged.onnx"), 5000},
                                                          {QStringLiteral("tokenizer.json"), kTokenizer}});
        for (const QByteArray base : {"/mirror/", "/hub/"}) {
            // Reading the table back from the installer keeps the served files and the sizes they
            // are checked against the same.
            for (const TexoModelInstaller::ModelFile& f : installer.expectedFiles()) {
                const QByteArray good = ModelFiles::texoFile(f.name, c.publishedSizes ? 0 : f.bytes);
                server.route(base + f.name.toUtf8(), Response::text(200, f.name == c.file ? c.bytes : good,
                                                                    "application/octet-stream"));
            }
        }
        installer.start();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(installer.statusText(), QStringLiteral("下载失败"));
        EXPECT_EQ(installer.errorMessage(), QStringLiteral("下载失败：") + c.why);
        EXPECT_EQ(server.requestCount("/hub/" + c.file.toUtf8()), 1); // the other source was tried too
        EXPECT_FALSE(entries().contains(c.file)) << entries().join(' ').toStdString();
        EXPECT_FALSE(installer.isInstalled());
        // The check the engine's side uses, which is given just the folder, must agree with the
        // installer.
        EXPECT_FALSE(TexoModelLocation::isInstalled(folder));
        EXPECT_EQ(completions, 0);
    }
}

// The test's own small models of the engine install with a table of their sizes, and run;
// the published table refuses them.
TEST_F(TexoInstaller, SmallModelsOfTheEngineInstallWithTheirOwnTableAndRun)
{
    // The script holds the ids the decoder will give, one after the other: 4, 5, 7 and 6 become
    // \frac{a}, and 2 ends the formula.
    const TestModels::TexoModel kit = TestModels::texoPair(TestEnvironment::root() + QStringLiteral("/served-texo"), {4, 5, 7, 6, 2});
    QList<TexoModelInstaller::ModelFile> table;
    for (const QString& path : {kit.encoder, kit.decoder, kit.tokenizer}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString name = QFileInfo(path).fileName();
        server.route("/mirror/" + name.toUtf8(), Response::text(200, bytes, "application/octet-stream"));
        // Served from both sources because the refused first run moves to the hub, and the second
        // run goes on from there.
        server.route("/hub/" + name.toUtf8(), Response::text(200, bytes, "application/octet-stream"));
        table.append({name, bytes.size()});
    }

    // This run uses the published table, against which the small files must fail by size.
    installer.start();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(installer.errorMessage().value_or("").startsWith(QStringLiteral("下载失败：encoder_model.onnx 不是快速识别的模型（只有 ")))
        << installer.errorMessage().value_or("").toStdString();
    EXPECT_FALSE(installer.isInstalled());

    // With the real sizes in the table the same bytes from the same server are accepted, so the
    // table alone makes the difference.
    installer.setExpectedFiles(table);
    installer.start();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(installer.errorMessage()) << installer.errorMessage().value_or("").toStdString();
    EXPECT_TRUE(installer.isInstalled());
    // Loads the files just downloaded, which shows that they were saved whole and not merely
    // listed as present.
    const RecognitionResult result = TexoRunner(folder).recognize(EngineTest::formulaPicture(), false);
    ASSERT_TRUE(result.hasValue()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("\\frac{a}"));
}

// Why a download failed reads in the language in force, also after a switch: the reason is
// this program's own text, not the network layer's, which keeps the language it was made in.
TEST_F(TexoInstaller, WhyItFailedFollowsALanguageSwitch)
{
    // Nothing listens on this port, so the connection is refused at once. A single base means no
    // second source can change the reason.
    installer.setBaseURLs({QStringLiteral("http://127.0.0.1:%1/texo").arg(LoopbackHttpServer::unusedPort())});
    // Qt's own texts in Chinese, as the program has them while it is Chinese.
    QTranslator qtChinese;
    ASSERT_TRUE(qtChinese.load(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China), QStringLiteral("qtbase"),
                               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&qtChinese);
    // The translator is in place while the request fails, since the network layer words its error
    // at that moment.
    installer.start();
    const bool idle = waitIdle();
    QCoreApplication::removeTranslator(&qtChinese);
    ASSERT_TRUE(idle);
    EXPECT_EQ(installer.errorMessage(), QStringLiteral("下载失败：127.0.0.1 拒绝了连接"));

    LanguageScope english(ResolvedLanguage::en);
    // No new run happens between the two checks. The stored failure is put into words each time it
    // is read, so a text fixed at the time of failure would still be Chinese here.
    EXPECT_EQ(installer.errorMessage(), QStringLiteral("Download failed: 127.0.0.1 refused the connection"));
    EXPECT_EQ(installer.statusText(), QStringLiteral("Download failed"));
}

// A server's answer that is not a success reads in the interface language, the server's own
// status line beside it; so does the running count, made anew when read after a switch.
TEST_F(TexoInstaller, ServerAnswersAndTheRunningCountFollowTheLanguage)
{
    struct Case
    {
        int status;
        const char* phrase;
        QString chinese;
        QString english;
    };
    const QList<Case> cases = {
        {404, "Not Found", "服务器上没有这个文件（HTTP 404 Not Found）", "The server has no such file (HTTP 404 Not Found)"},
        {403, "Forbidden", "服务器拒绝了访问（HTTP 403 Forbidden）", "The server refused access (HTTP 403 Forbidden)"},
        {429, "", "服务器正忙，请稍后再试（HTTP 429）", "The server is busy; try again later (HTTP 429)"},
        {502, "Bad Gateway", "服务器出错（HTTP 502 Bad Gateway）", "The server failed (HTTP 502 Bad Gateway)"},
        {302, "Found", "服务器没有给出文件（HTTP 302 Found）", "The server did not hand over the file (HTTP 302 Found)"},
    };
    for (const Case& c : cases) {
        // The status and the server's phrase stand in brackets after the reason. With an empty
        // phrase, as for 429, no space is left behind the number.
        EXPECT_EQ(NetworkFailure::httpSource(c.status, QString::fromLatin1(c.phrase)), c.chinese);
        LanguageScope english(ResolvedLanguage::en);
        // The reason is translated first and then joined to the Chinese prefix, so the outer call
        // has to translate a sentence whose second half is English already.
        EXPECT_EQ(L(QStringLiteral("下载失败：") + L(c.chinese)), QStringLiteral("Download failed: ") + c.english);
    }

    place(QStringLiteral("encoder_model.onnx"));
    place(QStringLiteral("decoder_model_merged.onnx"));
    Response slow = Response::json(200, ModelFiles::texoTokenizer(kTokenizer));
    // Nine pieces with 30 ms between them keep the download running long enough to switch the
    // language in the middle of it.
    slow.chunkSize = 2048;
    slow.chunkDelayMs = 30;
    server.route("/mirror/tokenizer.json", slow);
    installer.start();
    // Waits for the first text with a running count; the wide closing bracket shows that it is
    // still the Chinese form.
    ASSERT_TRUE(spinUntil([&] { return installer.statusText().contains(QStringLiteral(" KB）")); }));
    {
        // The scope ends with this block, so the rest of the download runs in Chinese again and
        // the last check needs a switch of its own.
        LanguageScope english(ResolvedLanguage::en);
        EXPECT_TRUE(installer.statusText().startsWith(QStringLiteral("Downloading tokenizer.json ("))) << installer.statusText().toStdString();
        EXPECT_TRUE(installer.statusText().endsWith(QStringLiteral(" KB)"))) << installer.statusText().toStdString();
    }
    ASSERT_TRUE(waitIdle());
    LanguageScope english(ResolvedLanguage::en);
    EXPECT_EQ(installer.statusText(), QStringLiteral("Model ready (0 MB)"));
}

// A model file the runtime refused to load, in the very version that is there, is fetched
// again like a bad file; the others are not.
TEST_F(TexoInstaller, DownloadAgainFetchesAFileTheRuntimeRefused)
{
    for (const QString& name : TexoModelLocation::requiredFiles())
        place(name);
    ASSERT_TRUE(installer.isInstalled());
    const QString encoder = folder + QStringLiteral("/encoder_model.onnx");
    // The refusal is stored with the version of the file, not just its path. That is what makes
    // the installed model count as unusable at once, without any change on disk.
    ASSERT_TRUE(ModelLoadFailures::shared().remember(encoder, *FileVersion::of(encoder), QStringLiteral("Protobuf parsing failed.")));
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_EQ(TexoModelLocation::unusableFiles(folder), QStringList{QStringLiteral("encoder_model.onnx")});

    // Smaller sizes let a 120-byte encoder pass. The two files already there stay acceptable, as a
    // file is not refused for being larger than its table entry.
    expectSizes(100, 100, 50);
    const QByteArray fresh = ModelFiles::texoEncoder(120);
    server.route("/mirror/encoder_model.onnx", Response::text(200, fresh, "application/octet-stream"));
    installer.start();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(installer.errorMessage()) << installer.errorMessage().value_or("").toStdString();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requestCount("/mirror/encoder_model.onnx"), 1);
    // The remembered refusal names the old version, so it no longer applies once the file has been
    // replaced.
    EXPECT_TRUE(installer.isInstalled()) << "the new file is a new version";

    // Started again, nothing is fetched: files that are the model stay.
    installer.start();
    EXPECT_FALSE(installer.isDownloading());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(TexoInstallerText, BadFileReadsInEnglish)
{
    // Sets the shared language by hand, so it must be put back at the end. The check between is an
    // EXPECT, which goes on after a failure and lets that last line run.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(L(QStringLiteral("下载失败：") + L(QStringLiteral("tokenizer.json 不是有效的模型文件，已删除"))),
              QStringLiteral("Download failed: tokenizer.json is not a valid model file and was deleted"));
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}

TEST_F(TexoInstaller, DownloadAgainFetchesWhatIsMissingOrBad)
{
    // Left by an earlier version that took any page for the model.
    place(QStringLiteral("encoder_model.onnx"));
    // Three states at once: a good encoder, a decoder that is there but is not a model, and no
    // tokenizer. Two requests must follow, and the bad decoder is replaced by the new one.
    place(QStringLiteral("decoder_model_merged.onnx"), "<html>portal</html>");
    EXPECT_FALSE(installer.isInstalled());
    expectSizes(100, 2000, 50);
    const QByteArray decoder = ModelFiles::texoDecoder(2000);
    server.route("/mirror/decoder_model_merged.onnx", Response::text(200, decoder, "application/octet-stream"));
    server.route("/mirror/tokenizer.json", Response::json(200, ModelFiles::texoTokenizer()));

    installer.start();
    EXPECT_EQ(installer.completedBytes(), 100); // only the good file counts as present, with its table size
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(installer.errorMessage()) << installer.errorMessage().value_or("").toStdString();
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requestCount("/mirror/encoder_model.onnx"), 0);
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_EQ(completions, 1);
    QFile saved(folder + QStringLiteral("/decoder_model_merged.onnx"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), decoder);
}

TEST_F(TexoInstaller, InvalidBaseURL)
{
    // The space makes the host invalid. This is found before any request, so the error is there as
    // soon as start() returns and no waiting is needed.
    installer.setBaseURLs({QStringLiteral("http://exa mple.com/models")});
    installer.start();
    EXPECT_FALSE(installer.isDownloading());
    EXPECT_EQ(installer.errorMessage(), QStringLiteral("下载地址无效"));
}

TEST_F(TexoInstaller, InstalledSizeText)
{
    EXPECT_EQ(installer.installedSizeText(), QStringLiteral("0 MB"));
    for (const TexoModelInstaller::ModelFile& f : TexoModelInstaller::files()) {
        // Created empty and then stretched to the table size, which takes hardly any disk space
        // where sparse files are supported. The contents are no models, so the size text must go
        // by file sizes alone.
        place(f.name, QByteArray());
        QFile(folder + QLatin1Char('/') + f.name).resize(f.bytes); // sparse
    }
    EXPECT_EQ(TexoModelInstaller::totalBytes(), 80132178);
    // 80132178 / 1048576 is 76.4, shown as a whole number.
    EXPECT_EQ(installer.installedSizeText(), QStringLiteral("76 MB"));
}

TEST(TexoInstallerSizes, AboutTheTableSizeEitherWay)
{
    const struct
    {
        qint64 size;
        // The limit is half the table size: 54168561 / 2 is 27084280.5, so 27084280 bytes are too
        // few and 27084281 are enough. Larger files pass, as 60000000 does, which leaves room for
        // a model that has grown.
        bool plausible;
    } cases[] = {{65, false}, {27084280, false}, {27084281, true}, {54168561, true}, {54170000, true}, {60000000, true}};
    for (const auto& c : cases)
        EXPECT_EQ(TexoModelInstaller::plausibleSize(c.size, kEncoder), c.plausible) << c.size;
}

TEST(TexoInstallerBases, MirrorFirstThenHubUnlessOverridden)
{
    const QStringList builtIn = TexoModelInstaller::baseURLs();
    // Must hold before the two entries are read by index, so it is an ASSERT and not an EXPECT.
    ASSERT_EQ(builtIn.size(), 2);
    EXPECT_EQ(builtIn[0], QStringLiteral("https://hf-mirror.com/alephpi/FormulaNet/resolve/main/onnx"));
    EXPECT_EQ(builtIn[1], QStringLiteral("https://huggingface.co/alephpi/FormulaNet/resolve/main/onnx"));
    // The variable replaces the whole list: its value becomes the one base, with no built-in
    // source left to fall back on.
    qputenv("QUILLEX_MODEL_BASE_URL", "http://127.0.0.1:1/texo");
    EXPECT_EQ(TexoModelInstaller::baseURLs(), QStringList{"http://127.0.0.1:1/texo"});
    // Set but empty counts as not set, so both built-in sources come back.
    qputenv("QUILLEX_MODEL_BASE_URL", "");
    EXPECT_EQ(TexoModelInstaller::baseURLs(), builtIn);
    qunsetenv("QUILLEX_MODEL_BASE_URL");
    // Each call returns the same object, so its state is shared by all who use it.
    EXPECT_EQ(&TexoModelInstaller::shared(), &TexoModelInstaller::shared());
}

} // namespace
