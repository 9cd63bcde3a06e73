// The middle button in the editor, for real: another program (xclip) owns the clipboard with
// a picture and the primary selection with text, and the program pastes the selection.

#include "SmokeFixture.h"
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

class EditorPasteSmokeTest : public SmokeFixture
{
protected:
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
};

} // namespace

TEST_F(EditorPasteSmokeTest, MiddleClickPastesTheSelectionNotTheClipboardsPicture)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        SKIP_WITHOUT_TOOL() << "needs xclip (scripts/setup installs it)";
    // A model that would recognise the picture, had it been taken.
    installModel();
    ASSERT_TRUE(start());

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

    // The caret goes into the editor, the pointer stays on it for the middle button.
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("click"), QStringLiteral("2")}));

    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QString::fromLatin1(selected)) || !driver.isRunning(); }, shownWithinMs))
        << "the selection was not pasted";
    // Keys typed after the click land after the pasted text: the click was handled whole.
    ASSERT_TRUE(driver.type(QStringLiteral("+1")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QString::fromLatin1(selected) + QStringLiteral("+1")); }, shownWithinMs));
    EXPECT_FALSE(hasPictureRecord()) << "the clipboard's picture was recognised";

    // The clipboard's own paste still recognises the picture.
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(QuillexDriver::waitFor([] { return hasPictureRecord(); }, 90000)) << "Ctrl+V did not recognise the picture";
    EXPECT_TRUE(driver.quit());
}

// A long formula pasted with Ctrl+V: MathJax typesets it for a second or more, during which
// the page can neither run script nor paint. The preview says it is at work, in words a
// screen reader reads too, and stops once the formula (or the words that it was given up)
// is shown.
TEST_F(EditorPasteSmokeTest, APastedLongFormulaShowsThePreviewAtWorkUntilItIsShown)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        SKIP_WITHOUT_TOOL() << "needs xclip (scripts/setup installs it)";
    ASSERT_TRUE(start());
    const QByteArray formula = "a" + QByteArray("+a").repeated(4999);
    const std::unique_ptr<QProcess> text = own(QStringLiteral("clipboard"), QString(), formula);
    ASSERT_TRUE(text) << "xclip did not take the clipboard";
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+v")));

    const QString atWork = L(QStringLiteral("正在排版公式…"));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(atWork) || !driver.isRunning(); }, shownWithinMs))
        << "the preview said nothing while it typeset";
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(atWork); }, 90000)) << "still at work";
    EXPECT_TRUE(driver.shows(QString::fromLatin1(formula))) << "the formula was not pasted whole";
    EXPECT_TRUE(driver.quit());
}
