/*
 * Tests the hot-key logic without an X server: HotKeyManager runs on a FakeHotKey that logs its
 * calls, and the key tables are checked as plain functions. Presses go from the fake to the
 * manager, which queues them, so a test must call processEvents() before a trigger is counted. The
 * call log shows the order of grabs and releases, and the table tests cover the translation
 * between Mac key codes, X key symbols and Qt keys.
 */
#include "HotKeyTestDoubles.h"

#include "platform/GlobalHotKey.h"
#include "platform/GlobalHotKeyMap.h"
#include "platform/HotKeyManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>

#include <xcb/xproto.h>

namespace {

struct Fixture
{
    // Declared before the manager so that it is destroyed after it: the fake writes to this state
    // through a reference, including the release made during the manager's destruction.
    FakeHotKey::State state;
    FakeHotKey* fake = nullptr;
    std::unique_ptr<HotKeyManager> manager;
    int triggers = 0;

    Fixture()
    {
        auto hotKey = std::make_unique<FakeHotKey>(state);
        // Taken before ownership moves to the manager; the pointer dangles once the manager is
        // reset.
        fake = hotKey.get();
        manager = std::make_unique<HotKeyManager>(std::move(hotKey));
        // Captures this, so a Fixture has to stay where it was built.
        manager->onTrigger = [this] { ++triggers; };
    }
};

} // namespace

TEST(HotKeyManager, TriggersOncePerPressOnALaterTurn)
{
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(19, 768));
    // Three presses before any event loop turn must not merge into one.
    f.fake->press();
    f.fake->press();
    f.fake->press();
    EXPECT_EQ(f.triggers, 0) << "the callback must not run inside the event dispatch";
    QCoreApplication::processEvents();
    EXPECT_EQ(f.triggers, 3);
}

TEST(HotKeyManager, ReRegisteringReleasesFirstAndSucceedsAgain)
{
    Fixture f;
    EXPECT_TRUE(f.manager->registerHotKey(19, 768));
    EXPECT_TRUE(f.manager->registerHotKey(19, 768));
    // Releasing before the second grab matters because the old grab would otherwise stand in the
    // way of the same combination.
    EXPECT_EQ(f.state.calls, (QStringList{"grab 19 768", "release", "grab 19 768"}));
    EXPECT_TRUE(f.manager->isRegistered());
}

TEST(HotKeyManager, RefusedRegistrationLeavesNoHotKey)
{
    Fixture f;
    // 0x900 is command plus option and appears in the log in decimal, as 2304.
    f.state.refused.insert({20, 0x900});
    ASSERT_TRUE(f.manager->registerHotKey(19, 768));
    EXPECT_FALSE(f.manager->registerHotKey(20, 0x900));
    EXPECT_EQ(f.state.calls, (QStringList{"grab 19 768", "release", "grab 20 2304"}));
    EXPECT_FALSE(f.manager->isRegistered());
    // The old combination is gone too: a refusal does not bring back the one released before it.
    EXPECT_FALSE(f.state.held);

    // A later registration is not preceded by a release of the refused one.
    f.state.calls.clear();
    EXPECT_TRUE(f.manager->registerHotKey(19, 768));
    EXPECT_EQ(f.state.calls, (QStringList{"grab 19 768"}));
}

TEST(HotKeyManager, OnTriggerIsReadAtEachPress)
{
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(19, 768));
    int other = 0;
    f.manager->onTrigger = [&] { ++other; };
    // The callback is looked up at delivery, not at the press, so this press runs nothing once
    // onTrigger has been cleared. An empty callback is allowed and simply drops the press.
    f.fake->press();
    // Changed between the press and its delivery: the newest callback runs.
    f.manager->onTrigger = nullptr;
    f.fake->press();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.triggers, 0);
    EXPECT_EQ(other, 0);

    f.manager->onTrigger = [&] { ++other; };
    f.fake->press();
    QCoreApplication::processEvents();
    EXPECT_EQ(other, 1);
}

TEST(HotKeyManager, DestroyedManagerDropsPendingPresses)
{
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(19, 768));
    f.fake->press();
    // The press is still queued when its receiver goes away. Delivering it afterwards would touch
    // a destroyed manager.
    f.manager.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.triggers, 0);
    EXPECT_EQ(f.state.calls.last(), QStringLiteral("release"));
}

TEST(GlobalHotKeyMap, VirtualKeysAndModifiers)
{
    struct KeyCase
    {
        quint32 virtualKey;
        std::optional<quint32> keySym;
    };
    // Code 0 is a real key, the letter A, so a missing key has to be told by nullopt and not by
    // zero.
    const KeyCase keys[] = {
        {19, 0x32},      // "2"
        {0, 0x61},       // A -> a
        {23, 0x35},      // 5 (the Mac order of digit codes is not sequential)
        {49, 0x20},      // space
        {50, 0x60},      // grave
        {36, 0xff0d},    // Return
        {122, 0xffbe},   // F1
        {10, std::nullopt},  // ISO section key: no PC counterpart
        {999, std::nullopt},
    };
    for (const KeyCase& c : keys)
        EXPECT_EQ(GlobalHotKeyMap::keySymFor(c.virtualKey), c.keySym) << c.virtualKey;

    struct ModifierCase
    {
        quint32 carbon;
        quint16 x;
    };
    // Command maps to Control and control to Super, so the two are not interchangeable. For
    // example 0x1900 is 0x1000 + 0x800 + 0x100 and gives Super, Alt and Control together, while
    // unknown bits are ignored.
    const ModifierCase modifiers[] = {
        {768, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT}, // command + shift
        {0x800, XCB_MOD_MASK_1},                          // option -> Alt
        {0x1000, XCB_MOD_MASK_4},                         // control -> Super
        {0x1900, XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL},
        {0, 0},
        {0xffff0000u | 0x400 | 0x80, 0}, // no modifier bits
    };
    for (const ModifierCase& c : modifiers)
        EXPECT_EQ(GlobalHotKeyMap::xModifiersFor(c.carbon), c.x) << c.carbon;

    EXPECT_EQ(GlobalHotKeyMap::carbonModifiersFor(Qt::ControlModifier | Qt::ShiftModifier), 768u);
    // Meta gives 0x1000 and Alt 0x800, together 0x1800; the keypad flag adds nothing.
    EXPECT_EQ(GlobalHotKeyMap::carbonModifiersFor(Qt::MetaModifier | Qt::AltModifier | Qt::KeypadModifier), 0x1800u);
    EXPECT_EQ(GlobalHotKeyMap::virtualKeyForQtKey(Qt::Key_2), 19u);
    EXPECT_EQ(GlobalHotKeyMap::virtualKeyForQtKey(Qt::Key_Space), 49u);
    EXPECT_EQ(GlobalHotKeyMap::virtualKeyForQtKey(Qt::Key_Launch0), std::nullopt);
}

TEST(GlobalHotKeyMap, EveryKeyOfTheDisplayTableCanBeGrabbedAndCodesAreUnique)
{
    // The keys the hot-key text can name (letters, digits, = - ` and space).
    const quint32 named[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 31, 32, 34,
                             35, 37, 38, 40, 45, 46, 18, 19, 20, 21, 22, 23, 25, 26, 28, 29, 24, 27, 50, 49};
    for (quint32 code : named)
        EXPECT_TRUE(GlobalHotKeyMap::keySymFor(code).has_value()) << code;

    // Each column must be free of duplicates, or a lookup by that column could find two keys.
    QSet<quint32> virtualKeys, keySyms;
    QSet<int> qtKeys;
    for (const auto& key : GlobalHotKeyMap::keys()) {
        EXPECT_FALSE(virtualKeys.contains(key.virtualKey)) << key.virtualKey;
        EXPECT_FALSE(keySyms.contains(key.keySym)) << key.keySym;
        EXPECT_FALSE(qtKeys.contains(key.qtKey)) << key.qtKey;
        virtualKeys.insert(key.virtualKey);
        keySyms.insert(key.keySym);
        qtKeys.insert(key.qtKey);
    }
}

TEST(GlobalHotKey, NothingToGrabWithoutX11)
{
    // A core application has no X connection: no grab, nothing held.
    GlobalHotKey hotKey;
    EXPECT_FALSE(hotKey.grab(19, 768));
    EXPECT_FALSE(hotKey.isHeld());
}
