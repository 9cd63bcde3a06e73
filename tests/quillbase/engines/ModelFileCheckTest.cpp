// What counts as a model file of the fast engine, and so as an installed model.
#include "engines/ModelFileCheck.h"

#include "ModelFiles.h"
#include "TestEnvironment.h"
#include "TestModels.h"
#include "engines/TexoModelLocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <sys/stat.h>

namespace {

// Gives each test an empty folder and removes it afterwards. SetUp clears it as well, since a run
// that was killed never gets to TearDown. The path is the same for all of these tests, so two
// processes sharing one root would delete each other's files.
class ModelFileCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestEnvironment::root() + QStringLiteral("/model-check");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    void TearDown() override { QDir(folder).removeRecursively(); }

    // Replaces whatever has that name and returns the full path. The file is closed when the
    // function returns, so the bytes are on their way out of Qt's buffer before the caller reads
    // them. If opening fails, the test is marked as failed but goes on with the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QString folder;
};

TEST_F(ModelFileCheckTest, RealModelsFromTheKitPass)
{
    // Models as ONNX itself writes them, at the real engine's sizes of graph.
    const TestModels::TexoModel texo = TestModels::texoPair(folder + QStringLiteral("/texo"), {4, 2});
    EXPECT_TRUE(ModelFileCheck::isOnnxModel(texo.encoder));
    EXPECT_TRUE(ModelFileCheck::isOnnxModel(texo.decoder));
    EXPECT_TRUE(ModelFileCheck::isTexoTokenizer(texo.tokenizer));
    EXPECT_EQ(ModelFileCheck::onnxNames(texo.encoder)->inputs, QStringList{"pixel_values"});
    EXPECT_EQ(ModelFileCheck::onnxNames(texo.decoder)->outputs.first(), QStringLiteral("logits"));
    // The folder counts as installed through the same files that were just checked one by one.
    EXPECT_TRUE(TexoModelLocation::isInstalled(texo.folder));
    EXPECT_TRUE(TexoModelLocation::unusableFiles(texo.folder).isEmpty());
}

TEST_F(ModelFileCheckTest, OnnxFilesThatAreNotModels)
{
    const QByteArray model = ModelFiles::onnxModel(4096);
    // In protobuf a key byte is the field number times eight plus the wire type, so 0x08 opens
    // field 1 and 0x10 field 2, both as varints. This start has no field 7, which makes it the row
    // without a graph; other rows append one.
    const QByteArray head = QByteArray("\x08\x08", 2) + ModelFiles::field(8, QByteArray("\x10\x11", 2));
    // The model has to end exactly where the file does: one byte more fails, and so does half of
    // the 4096 bytes. In the last row all 32 bytes have the varint's continuation bit set, so the
    // reader must stop by itself instead of waiting for a final byte.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"a model", model, true},
        {"a captive portal's page", "<html><head><title>Login</title></head><body>Wi-Fi</body></html>", false},
        {"an empty file", "", false},
        {"JSON", R"({"error":"rate limited"})", false},
        {"a model cut short", model.left(model.size() / 2), false},
        {"a model with bytes after it", model + "\n", false},
        {"no graph", head, false},
        {"a graph without outputs", head + ModelFiles::field(7, ModelFiles::field(11, ModelFiles::field(1, "x"))), false},
        {"no IR version", ModelFiles::field(8, QByteArray("\x10\x11", 2))
                              + ModelFiles::field(7, ModelFiles::field(11, "") + ModelFiles::field(12, "")), false},
        {"a varint that never ends", QByteArray(32, '\xff'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelFileCheck::isOnnxModel(write(QStringLiteral("m.onnx"), c.bytes)), c.valid);
    }
    // The rows above rely on the argument being the exact size of the generated file.
    EXPECT_EQ(ModelFiles::onnxModel(4096).size(), 4096);
}

// A graph that parses is the engine's only with the names the runner feeds and reads.
TEST_F(ModelFileCheckTest, GraphsWithoutTheEnginesInterface)
{
    using Kind = ModelFileCheck::Verdict::Kind;
    // The file name decides which interface is asked for. The same encoder bytes are usable under
    // the first name and the wrong model under the second, while a name that is neither needs no
    // particular inputs or outputs.
    const QString encoder = QStringLiteral("encoder_model.onnx");
    const QString decoder = QStringLiteral("decoder_model_merged.onnx");
    const QStringList decoderInputs{QStringLiteral("input_ids"), QStringLiteral("encoder_hidden_states")};
    // An older graph lists its weights among its inputs: "w" has a value of its own.
    const QByteArray head = QByteArray("\x08\x03", 2) + ModelFiles::field(8, QByteArray("\x10\x09", 2));
    // Field 11 lists two inputs, and the tensor in field 5 repeats the name of the second. That
    // makes w an input nobody has to feed, unlike attention_mask below, which has no value and is
    // refused.
    const QByteArray weighted = head
        + ModelFiles::field(7, ModelFiles::field(11, ModelFiles::field(1, "pixel_values")) + ModelFiles::field(11, ModelFiles::field(1, "w"))
                                   + ModelFiles::field(12, ModelFiles::field(1, "last_hidden_state"))
                                   + ModelFiles::field(5, QByteArray("\x08\x02", 2) + ModelFiles::field(8, "w")
                                                              + ModelFiles::field(9, QByteArray(8, '\0'))));
    const struct
    {
        const char* name;
        QString file;
        QByteArray bytes;
        Kind kind;
        // Filled for wrongModel alone; usable and unreadable files are expected to give no reason.
        QString reason;
    } cases[] = {
        {"the encoder's names", encoder, ModelFiles::texoEncoder(), Kind::usable, {}},
        {"the decoder's names", decoder, ModelFiles::texoDecoder(), Kind::usable, {}},
        {"any small graph", encoder, ModelFiles::onnxModel(65), Kind::wrongModel, QStringLiteral("没有输入 pixel_values")},
        {"the encoder in the decoder's place", decoder, ModelFiles::texoEncoder(), Kind::wrongModel, QStringLiteral("没有输入 input_ids")},
        {"no logits", decoder, ModelFiles::onnxModel(0, decoderInputs, {QStringLiteral("scores")}), Kind::wrongModel,
         QStringLiteral("没有输出 logits")},
        {"an input the runner does not give", decoder,
         ModelFiles::onnxModel(0, decoderInputs + QStringList{QStringLiteral("attention_mask")}, {QStringLiteral("logits")}),
         Kind::wrongModel, QStringLiteral("多了输入 attention_mask")},
        {"an input with a value of its own", encoder, weighted, Kind::usable, {}},
        {"any graph under another name", QStringLiteral("other.onnx"), ModelFiles::onnxModel(), Kind::usable, {}},
        {"a page", encoder, "<html></html>", Kind::unreadable, {}},
        {"a tokenizer without tokens", QStringLiteral("tokenizer.json"), R"({"model":{"vocab":{}}})", Kind::unreadable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.file, c.bytes);
        const ModelFileCheck::Verdict verdict = ModelFileCheck::checkTexoFile(path);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.reason, c.reason);
        // Four rows write to the encoder's path and four to the decoder's, so a verdict remembered
        // from an earlier row would show up as a difference here.
        EXPECT_EQ(ModelFileCheck::checkTexoFileCached(path), verdict);
        QFile::remove(path);
        // A file that is gone must be reported as missing, even though its verdict was remembered
        // a moment ago.
        EXPECT_EQ(ModelFileCheck::checkTexoFileCached(path).kind, Kind::missing);
    }
}

TEST_F(ModelFileCheckTest, TokenizerFilesThatAreNotTokenizers)
{
    // Added tokens alone are enough, without any model object, whereas a vocabulary that is there
    // but empty counts as none. The array is valid JSON and still fails, because it has no keys to
    // look up.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"a tokenizer", ModelFiles::texoTokenizer(), true},
        {"only added tokens", R"({"added_tokens":[{"id":0,"content":"<s>"}]})", true},
        {"a captive portal's page", "<html><body>Sign in to continue</body></html>", false},
        {"JSON without a vocabulary", R"({"model":{"type":"BPE"}})", false},
        {"an empty vocabulary", R"({"model":{"vocab":{}}})", false},
        {"cut short", ModelFiles::texoTokenizer().left(20), false},
        {"an array", "[1,2,3]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelFileCheck::isTexoTokenizer(write(QStringLiteral("tokenizer.json"), c.bytes)), c.valid);
    }
}

TEST_F(ModelFileCheckTest, OnlyRegularFilesAreRead)
{
    const QString fifo = folder + QStringLiteral("/encoder_model.onnx");
    // Opening a FIFO for reading blocks until someone opens it for writing, which nobody does
    // here, so the type has to be looked at before the open. The assertion matters: without the
    // FIFO the checks below would be false merely because the file is missing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ModelFileCheck::isOnnxModel(fifo)); // refused at once, not waited on
    // The path exists, so the verdict is unreadable and not missing.
    EXPECT_EQ(ModelFileCheck::checkTexoFileCached(fifo).kind, ModelFileCheck::Verdict::Kind::unreadable);
    EXPECT_FALSE(ModelFileCheck::isOnnxModel(folder));
    EXPECT_FALSE(ModelFileCheck::isTexoTokenizer(folder + QStringLiteral("/missing.json")));
}

TEST_F(ModelFileCheckTest, InstalledStateFollowsEachFileAsItChanges)
{
    ASSERT_TRUE(ModelFiles::placeTexo(folder));
    EXPECT_TRUE(TexoModelLocation::isInstalled(folder));

    // Another graph in the encoder's place, as a server that answers anything with a small
    // model leaves it: found out where the model is found installed too.
    write(QStringLiteral("encoder_model.onnx"), ModelFiles::onnxModel(65));
    EXPECT_EQ(TexoModelLocation::unusableFiles(folder), QStringList{"encoder_model.onnx"});
    // The right bytes under the old name must lift the verdict again; a remembered failure may not
    // stick.
    write(QStringLiteral("encoder_model.onnx"), ModelFiles::texoEncoder());
    EXPECT_TRUE(TexoModelLocation::isInstalled(folder));

    // Replaced by a page of the same size: judged afresh, not taken from what was remembered.
    const QString decoder = folder + QStringLiteral("/decoder_model_merged.onnx");
    // Taken before the swap: the page is its 6 bytes of markup plus blanks up to this size, so the
    // size alone cannot give the change away.
    const qint64 size = QFileInfo(decoder).size();
    QByteArray page = "<html>";
    page += QByteArray(size - page.size(), ' ');
    const QString replacement = write(QStringLiteral("page.part"), page);
    // The page is written under another name and then moved over the decoder, which puts a
    // different file at the path instead of new bytes in the old one. QFile::rename would not do,
    // as it refuses a target that exists.
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(decoder).constData()), 0);
    EXPECT_FALSE(TexoModelLocation::isInstalled(folder));
    EXPECT_EQ(TexoModelLocation::unusableFiles(folder), QStringList{"decoder_model_merged.onnx"});

    QFile::remove(folder + QStringLiteral("/tokenizer.json"));
    // A missing file is listed along with the unreadable one, and the order of the names is part
    // of what is compared.
    EXPECT_EQ(TexoModelLocation::unusableFiles(folder), (QStringList{"decoder_model_merged.onnx", "tokenizer.json"}));

    // Placing the files again covers both the page and the gap, and the installed state returns
    // within the same process.
    ASSERT_TRUE(ModelFiles::placeTexo(folder));
    EXPECT_TRUE(TexoModelLocation::isInstalled(folder));
}

} // namespace
