// The middle button in the editor, for real: another program (xclip) owns the clipboard with
// a picture and the primary selection with text, and the program pastes the selection.

#include "QuillexDriver.h"
#include "TestEnvironment.h"
#include "TestModels.h"
#include "XInput.h"

#include "core/UserDefaults.h"
#include "l10n/L10n.h"
#include "shell/LaunchSelfTests.h"

#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

// Ids of the test vocabulary: x ^ 2 + a = b, then the end.
const TestModels::Ids formulaIds = {9, 13, 10, 11, 7, 12, 8, 2};

// Where the LaTeX editor lies, as fractions of the main window.
constexpr double editorX = 0.3;
constexpr double editorY = 0.7;

class EditorPasteSmokeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(TestEnvironment::stateDir()).removeRecursively();
        QFile::remove(UserDefaults::standardFilePath());
        QDir(TestEnvironment::modelDir() + QStringLiteral("/texo")).removeRecursively();
        L10nStore::shared().set(ResolvedLanguage::en);
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString shot = QuillexDriver::screenshot(QString::fromUtf8(test->name()));
        std::printf("screenshot: %s\nprogram's errors: %s\nshown: %s\n", qPrintable(shot), qPrintable(driver.errors()),
                    qPrintable(driver.shownTexts().join(QStringLiteral(" | "))));
    }

    // xclip owning one selection in the foreground, until it loses it or the test ends.
    std::unique_ptr<QProcess> own(const QString& selection, const QString& type, const QByteArray& data)
    {
        auto owner = std::make_unique<QProcess>();
        QStringList arguments = {QStringLiteral("-quiet"), QStringLiteral("-selection"), selection};
        if (!type.isEmpty())
            arguments << QStringLiteral("-t") << type;
        owner->start(QStringLiteral("xclip"), arguments);
        if (!owner->waitForStarted(5000))
            return nullptr;
        owner->write(data);
        owner->closeWriteChannel();
        // Owned once another client reads it back.
        const bool owned = QuillexDriver::waitFor(
            [&] {
                QProcess read;
                read.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection,
                                                     QStringLiteral("-t"), type.isEmpty() ? QStringLiteral("UTF8_STRING") : type});
                return read.waitForFinished(5000) && read.exitCode() == 0 && read.readAllStandardOutput() == data;
            },
            10000);
        return owned ? std::move(owner) : nullptr;
    }

    static bool hasPictureRecord()
    {
        for (const QJsonValue& entry : QuillexDriver::history())
            if (entry.toObject().contains(QStringLiteral("imageFile")))
                return true;
        return false;
    }

    QuillexDriver driver;
};

} // namespace

TEST_F(EditorPasteSmokeTest, MiddleClickPastesTheSelectionNotTheClipboardsPicture)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        SKIP_WITHOUT_TOOL() << "needs xclip (scripts/setup installs it)";
    // A model that would recognise the picture, had it been taken.
    TestModels::texoPair(TestEnvironment::modelDir() + QStringLiteral("/texo"), formulaIds);
    ASSERT_TRUE(driver.start({QStringLiteral("--language"), QStringLiteral("en")}));

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(LaunchSelfTests::demoPicture().save(&buffer, "PNG"));
    }
    const std::unique_ptr<QProcess> picture = own(QStringLiteral("clipboard"), QStringLiteral("image/png"), png);
    ASSERT_TRUE(picture) << "xclip did not take the clipboard";
    const QByteArray selected = "\\sqrt{y}";
    const std::unique_ptr<QProcess> text = own(QStringLiteral("primary"), QString(), selected);
    ASSERT_TRUE(text) << "xclip did not take the primary selection";

    const QRect frame = driver.geometry(driver.mainWindow());
    ASSERT_FALSE(frame.isEmpty());
    ASSERT_TRUE(driver.focus(driver.mainWindow()));
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), driver.mainWindow(),
                                 QString::number(int(frame.width() * editorX)), QString::number(int(frame.height() * editorY))}));
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("click"), QStringLiteral("2")}));

    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QString::fromLatin1(selected)) || !driver.isRunning(); }, 15000))
        << "the selection was not pasted";
    // Keys typed after the click land after the pasted text: the click was handled whole.
    ASSERT_TRUE(driver.type(QStringLiteral("+1")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QString::fromLatin1(selected) + QStringLiteral("+1")); }, 15000));
    EXPECT_FALSE(hasPictureRecord()) << "the clipboard's picture was recognised";

    // The clipboard's own paste still recognises the picture.
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(QuillexDriver::waitFor([] { return hasPictureRecord(); }, 90000)) << "Ctrl+V did not recognise the picture";
    EXPECT_TRUE(driver.quit());
}
