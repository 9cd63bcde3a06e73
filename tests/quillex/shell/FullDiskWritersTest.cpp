// Every switch and quillex-tool command that writes a file, pointed at a full file system:
// each keeps the file that was there, says why it could not write, and ends with a
// non-zero status.

#include "FullFileSystem.h"
#include "ModelFiles.h"
#include "QuillexProcess.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

TEST(FullDiskWritersTest, EveryWriterKeepsTheOldFileAndFailsWithTheReason)
{
    FullFileSystem disk(TestEnvironment::root() + QStringLiteral("/full"));
    const QString full = disk.path();
    const QString strokes = TestEnvironment::root() + QStringLiteral("/strokes.json");
    TestFiles::write(strokes, "[[[10, 10], [60, 40], [120, 20]]]");
    // The Texo files to download, from a folder: a file: base has no server to run.
    const QString source = TestEnvironment::root() + QStringLiteral("/texo-source");
    TestFiles::write(source + QStringLiteral("/encoder_model.onnx"), ModelFiles::onnxModel(5000));
    TestFiles::write(source + QStringLiteral("/decoder_model_merged.onnx"), ModelFiles::onnxModel(5000));
    TestFiles::write(source + QStringLiteral("/tokenizer.json"), ModelFiles::texoTokenizer());

    const struct
    {
        const char* name;
        bool program; // quillex itself, else quillex-tool
        QStringList arguments;
        QString file; // the first file it writes, there before with other bytes
    } cases[] = {
        {"docx", false, {QStringLiteral("docx"), QStringLiteral("x^2"), full + QStringLiteral("/o.docx")},
         full + QStringLiteral("/o.docx")},
        {"ink", false, {QStringLiteral("ink"), strokes, full + QStringLiteral("/ink.png")}, full + QStringLiteral("/ink.png")},
        {"render", false, {QStringLiteral("render"), QStringLiteral("\\frac{a}{b}"), full + QStringLiteral("/r")},
         full + QStringLiteral("/r.svg")},
        {"download-texo", false, {QStringLiteral("download-texo")}, full + QStringLiteral("/models/texo/encoder_model.onnx")},
        {"--render-svg", true,
         {QStringLiteral("--language"), QStringLiteral("zh-Hans"), QStringLiteral("--render-svg"), QStringLiteral("\\frac{a}{b}"),
          full + QStringLiteral("/s")},
         full + QStringLiteral("/s.svg")},
    };
    QProcessEnvironment env = QuillexProcess::environment();
    env.insert(QStringLiteral("QUILLEX_MODEL_DIR"), full + QStringLiteral("/models"));
    env.insert(QStringLiteral("QUILLEX_MODEL_BASE_URL"), QUrl::fromLocalFile(source).toString());

    const QByteArray old = "the file as it was";
    for (const auto& c : cases)
        TestFiles::write(c.file, old);
    disk.fill();
    // In the language the program runs in: the reason is the writer's own.
    const QStringList reasons = disk.mounted() ? QStringList{QStringLiteral("磁盘空间不足"), QStringLiteral("the disk is full")}
                                               : QStringList{QStringLiteral("文件超出允许的大小"),
                                                             QStringLiteral("the file exceeds the allowed size")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QuillexRun run = QuillexProcess::runProgram(c.program ? QuillexProcess::program() : QuillexProcess::tool(),
                                                          c.arguments, 120000, env);
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.crashed);
        EXPECT_NE(run.exitCode, 0) << run.out.toStdString();
        const QString said = run.out + run.err;
        EXPECT_TRUE(said.contains(reasons[0]) || said.contains(reasons[1])) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("render-svg: w="))) << "no success line";
        EXPECT_EQ(TestFiles::read(c.file), old);
    }
    disk.free();
}
