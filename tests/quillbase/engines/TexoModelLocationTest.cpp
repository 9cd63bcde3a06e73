/*
 * Checks where the engine looks for its models and when it takes a folder as holding them. The
 * first test steers modelsRoot() through the environment, with a guard object that puts the
 * variable back; the second fills a folder and asks for presence and size after each change.
 */
#include "engines/TexoModelLocation.h"

#include "ModelFiles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Sets the variable for one scope and puts the earlier value back at its end, so that the blocks
// below do not see each other's folder. A variable that was unset comes back empty, which
// modelsRoot() ignores.
class ModelDirVariable
{
public:
    explicit ModelDirVariable(const QByteArray& value) : m_saved(qgetenv("QUILLEX_MODEL_DIR")) { qputenv("QUILLEX_MODEL_DIR", value); }
    ~ModelDirVariable() { qputenv("QUILLEX_MODEL_DIR", m_saved); }

private:
    QByteArray m_saved;
};

TEST(TexoModelLocation, RootFollowsTheEnvironment)
{
    {
        ModelDirVariable dir("/srv/models/");
        EXPECT_EQ(TexoModelLocation::modelsRoot(), QStringLiteral("/srv/models"));
        EXPECT_EQ(TexoModelLocation::defaultDirectory(), QStringLiteral("/srv/models/texo"));
    }
    {
        ModelDirVariable dir(""); // empty: ignored
        EXPECT_EQ(TexoModelLocation::modelsRoot(), TestEnvironment::dataDir() + QStringLiteral("/Quillex/models"));
    }
    EXPECT_EQ(TexoModelLocation::requiredFiles(),
              (QStringList{"encoder_model.onnx", "decoder_model_merged.onnx", "tokenizer.json"}));
}

TEST(TexoModelLocation, InstalledAndSizeOnDisk)
{
    const QString folder = TestEnvironment::root() + QStringLiteral("/location-test");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    EXPECT_FALSE(TexoModelLocation::isInstalled(folder));
    EXPECT_EQ(TexoModelLocation::sizeOnDisk(folder), 0);

    // The sizes differ by a factor of ten, so the sum tells which files were counted: 11100 with
    // all three, 10100 once the decoder is gone.
    const QByteArray contents[] = {ModelFiles::texoEncoder(100), ModelFiles::texoDecoder(1000), ModelFiles::texoTokenizer(10000)};
    for (int i = 0; i < 3; ++i) {
        QFile f(folder + QLatin1Char('/') + TexoModelLocation::requiredFiles()[i]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents[i]);
    }
    QFile(folder + QStringLiteral("/other.bin")).open(QIODevice::WriteOnly); // not counted
    EXPECT_TRUE(TexoModelLocation::isInstalled(folder));
    EXPECT_EQ(TexoModelLocation::sizeOnDisk(folder), 100 + 1000 + 10000);

    QFile::remove(folder + QStringLiteral("/decoder_model_merged.onnx"));
    EXPECT_FALSE(TexoModelLocation::isInstalled(folder));
    EXPECT_EQ(TexoModelLocation::sizeOnDisk(folder), 100 + 10000);
}

} // namespace
