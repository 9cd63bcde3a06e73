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
    EXPECT_TRUE(TexoModelLocation::isInstalled(texo.folder));
    EXPECT_TRUE(TexoModelLocation::unusableFiles(texo.folder).isEmpty());
}

TEST_F(ModelFileCheckTest, OnnxFilesThatAreNotModels)
{
    const QByteArray model = ModelFiles::onnxModel(4096);
    const QByteArray head = QByteArray("\x08\x08", 2) + ModelFiles::field(8, QByteArray("\x10\x11", 2));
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
    EXPECT_EQ(ModelFiles::onnxModel(4096).size(), 4096);
}

TEST_F(ModelFileCheckTest, TokenizerFilesThatAreNotTokenizers)
{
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
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ModelFileCheck::isOnnxModel(fifo)); // refused at once, not waited on
    EXPECT_FALSE(ModelFileCheck::isValidTexoFileCached(fifo));
    EXPECT_FALSE(ModelFileCheck::isOnnxModel(folder));
    EXPECT_FALSE(ModelFileCheck::isTexoTokenizer(folder + QStringLiteral("/missing.json")));
}

TEST_F(ModelFileCheckTest, InstalledStateFollowsEachFileAsItChanges)
{
    ASSERT_TRUE(ModelFiles::placeTexo(folder));
    EXPECT_TRUE(TexoModelLocation::isInstalled(folder));

    // Replaced by a page of the same size: judged afresh, not taken from what was remembered.
    const QString decoder = folder + QStringLiteral("/decoder_model_merged.onnx");
    const qint64 size = QFileInfo(decoder).size();
    QByteArray page = "<html>";
    page += QByteArray(size - page.size(), ' ');
    const QString replacement = write(QStringLiteral("page.part"), page);
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(decoder).constData()), 0);
    EXPECT_FALSE(TexoModelLocation::isInstalled(folder));
    EXPECT_EQ(TexoModelLocation::unusableFiles(folder), QStringList{"decoder_model_merged.onnx"});

    QFile::remove(folder + QStringLiteral("/tokenizer.json"));
    EXPECT_EQ(TexoModelLocation::unusableFiles(folder), (QStringList{"decoder_model_merged.onnx", "tokenizer.json"}));

    ASSERT_TRUE(ModelFiles::placeTexo(folder));
    EXPECT_TRUE(TexoModelLocation::isInstalled(folder));
}

} // namespace
