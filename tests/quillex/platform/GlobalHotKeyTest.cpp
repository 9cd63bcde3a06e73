/*
 * Exercises HotKeyManager against a live X server, with xdotool pressing the keys and separate X
 * connections competing for the same combinations. A test registers a combination, presses keys
 * and compares the trigger count; the competing clients show which grabs are held or free. Without
 * a display or xdotool the cases are skipped.
 */
#include "HotKeyTestDoubles.h"
#include "XInput.h"

#include "platform/HotKeyManager.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr quint32 kKey2 = 19;
constexpr quint32 kKey3 = 20;
// Carbon modifier bits: these presses arrive as Ctrl+Shift, and the pair below as Ctrl+Alt.
constexpr quint32 kCommandShift = 0x100 | 0x200;
constexpr quint32 kCommandOption = 0x100 | 0x800;

class GlobalHotKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XInput::available())
            SKIP_WITHOUT_TOOL() << "needs an X display and xdotool";
        manager = std::make_unique<HotKeyManager>();
        manager->onTrigger = [this] { ++triggers; };
    }

    // Presses, then lets the X server and the event loop deliver everything that followed.
    void press(const QString& combination, int times = 1)
    {
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
        for (int i = 0; i < times; ++i)
            args << combination;
        // A failed assertion here leaves only press(), so the calling test runs on to its own
        // checks.
        ASSERT_TRUE(XInput::xdotool(args));
        ASSERT_TRUE(XInput::waitForDelivery());
    }

    std::unique_ptr<HotKeyManager> manager;
    int triggers = 0;
};

} // namespace

TEST_F(GlobalHotKeyTest, DefaultCombinationFiresOncePerPress)
{
    ASSERT_TRUE(manager->registerHotKey(kKey2, kCommandShift));
    press(QStringLiteral("ctrl+shift+2"));
    EXPECT_EQ(triggers, 1);

    // The count is cumulative: one earlier press plus three gives 4.
    press(QStringLiteral("ctrl+shift+2"), 3);
    EXPECT_EQ(triggers, 4);

    // Other combinations on the same key pass by.
    press(QStringLiteral("ctrl+2"));
    press(QStringLiteral("ctrl+shift+alt+2"));
    press(QStringLiteral("2"));
    EXPECT_EQ(triggers, 4);
}

TEST_F(GlobalHotKeyTest, LockKeysDoNotMatter)
{
    ASSERT_TRUE(manager->registerHotKey(kKey2, kCommandShift));
    // X reports Num Lock and Caps Lock as modifiers, so a grab for the bare combination would miss
    // these presses. Each lock is switched off again, which keeps the second round and later tests
    // unaffected.
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        press(QString::fromLatin1(lock)); // on
        press(QStringLiteral("ctrl+shift+2"));
        press(QString::fromLatin1(lock)); // off again
    }
    EXPECT_EQ(triggers, 2);
}

TEST_F(GlobalHotKeyTest, ReRegisteringReplacesTheCombination)
{
    ASSERT_TRUE(manager->registerHotKey(kKey2, kCommandShift));
    // Repeating the same combination must not collide with the manager's own grab, nor make one
    // press count twice.
    ASSERT_TRUE(manager->registerHotKey(kKey2, kCommandShift));
    press(QStringLiteral("ctrl+shift+2"));
    EXPECT_EQ(triggers, 1);

    ASSERT_TRUE(manager->registerHotKey(kKey3, kCommandOption));
    press(QStringLiteral("ctrl+shift+2"));
    EXPECT_EQ(triggers, 1);
    press(QStringLiteral("ctrl+alt+3"));
    EXPECT_EQ(triggers, 2);
}

TEST_F(GlobalHotKeyTest, CombinationHeldByAnotherClientIsRefusedAndLeavesNone)
{
    ASSERT_TRUE(manager->registerHotKey(kKey2, kCommandShift));

    OtherXClient other;
    // X lets one client at a time grab a given key and modifier set, so this makes the manager's
    // next request fail.
    ASSERT_TRUE(other.grab(0x33 /* "3" */, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    EXPECT_FALSE(manager->registerHotKey(kKey3, kCommandOption));
    EXPECT_FALSE(manager->isRegistered());

    // Neither the old combination nor any part of the refused one is held.
    press(QStringLiteral("ctrl+shift+2"));
    EXPECT_EQ(triggers, 0);
    OtherXClient third;
    EXPECT_TRUE(third.grab(0x32 /* "2" */, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    // The Caps Lock variant is asked for because the other client still holds plain Ctrl+Alt+3.
    // Success means the manager gave back the variants it had managed to grab.
    EXPECT_TRUE(third.grab(0x33, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
}

TEST_F(GlobalHotKeyTest, KeyWithoutCounterpartIsRefused)
{
    EXPECT_FALSE(manager->registerHotKey(10, kCommandShift));
    EXPECT_FALSE(manager->isRegistered());
}

TEST_F(GlobalHotKeyTest, DestroyingTheManagerReleasesTheGrab)
{
    ASSERT_TRUE(manager->registerHotKey(kKey2, kCommandShift));
    manager.reset();
    QCoreApplication::processEvents();
    OtherXClient other;
    // Succeeds only if the manager's destructor gave up the same key and modifiers.
    EXPECT_TRUE(other.grab(0x32, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
}
