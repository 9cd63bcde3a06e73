#include "SettingsFixture.h"

#include "../platform/XInput.h"

#include "settings/GeneralPane.h"
#include "ui/ActionButton.h"
#include "MissingTool.h"

#include <QLabel>

using Pane = SettingsView::Pane;

namespace {

// The real grab on the test display, driven by real key presses (XTEST through xdotool).
class RealHotKeyTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        if (!XInput::available())
            SKIP_WITHOUT_TOOL() << "needs an X display and xdotool";
        real = std::make_unique<HotKeyManager>();
        real->onTrigger = [this] { ++captures; };
        ASSERT_TRUE(real->registerHotKey(19, 768));
        realHotKeys = real.get();
    }

    std::unique_ptr<HotKeyManager> real;
    int captures = 0;
};

} // namespace

// Recording Ctrl+Alt+K and then pressing it starts a capture; a combination that another
// client holds is refused with a note, and the key in use before keeps working.
TEST_F(RealHotKeyTest, RecordedCombinationCapturesAndARefusalKeepsTheOldOne)
{
    SettingsView* view = openSheet();
    ASSERT_TRUE(view);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    view->setSelectedPane(Pane::general);
    GeneralPane* pane = view->generalPane();

    QTest::mouseClick(pane->recorderButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->isRecordingHotkey());
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isRecordingHotkey(); }, 5000));
    EXPECT_EQ(settings.hotkeyKeyCode(), 40);
    EXPECT_EQ(settings.hotkeyModifiers(), 2304);
    EXPECT_EQ(pane->recorderButton()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(real->registered(), (HotKeyManager::Combination{40, 2304}));
    EXPECT_EQ(captures, 0) << "the recorded press is not a capture";

    ASSERT_TRUE(XInput::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures == 1; }, 5000));

    // Another program holds Ctrl+Shift+2: restoring the default is refused.
    OtherXClient other;
    ASSERT_TRUE(other.grab(0x32 /* "2" */, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    pane->resetButton()->click();
    EXPECT_EQ(settings.hotkeyKeyCode(), 19);
    EXPECT_EQ(settings.hotkeyModifiers(), 768);
    EXPECT_EQ(pane->hotkeyNote(), QStringLiteral("Ctrl+Shift+2 已被其他程序占用，暂时仍用 Ctrl+Alt+K；下次启动会再试。"));
    EXPECT_TRUE(pane->hotkeyNoteLabel()->isVisible());
    EXPECT_EQ(real->registered(), (HotKeyManager::Combination{40, 2304}));

    ASSERT_TRUE(XInput::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures == 2; }, 5000));
}
