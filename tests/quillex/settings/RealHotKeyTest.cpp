#include "SettingsFixture.h"

#include "settings/GeneralPane.h"
#include "ui/ActionButton.h"

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using Pane = SettingsView::Pane;

namespace {

bool xdotool(const QStringList& args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("xdotool"), args);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Another X client holding a key grab on the root window while it lives.
class OtherClient
{
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool grab(xcb_keysym_t keySym, quint16 modifiers)
    {
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keySym);
        bool ok = codes && *codes != XCB_NO_SYMBOL;
        if (ok) {
            xcb_generic_error_t* error = xcb_request_check(
                m_connection, xcb_grab_key_checked(m_connection, 1, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
            ok = !error;
            std::free(error);
        }
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return ok;
    }

private:
    xcb_connection_t* m_connection;
};

// The real grab on the test display, driven by real key presses (XTEST through xdotool).
class RealHotKeyTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs an X display and xdotool";
        real = std::make_unique<HotKeyManager>();
        real->onTrigger = [this] { ++captures; };
        ASSERT_TRUE(real->registerHotKey(19, 768));
    }

    SettingsView::Services realServices()
    {
        SettingsView::Services s = services();
        s.hotKeys = real.get();
        return s;
    }

    std::unique_ptr<HotKeyManager> real;
    int captures = 0;
};

} // namespace

// Recording Ctrl+Alt+K and then pressing it starts a capture; a combination that another
// client holds is refused with a note, and the key in use before keeps working.
TEST_F(RealHotKeyTest, RecordedCombinationCapturesAndARefusalKeepsTheOldOne)
{
    dialog = SettingsSheet::makeDialog(*model, nullptr, realServices());
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    SettingsView* view = dialog->findChild<SettingsView*>();
    view->setSelectedPane(Pane::general);
    GeneralPane* pane = view->generalPane();

    QTest::mouseClick(pane->recorderButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->isRecordingHotkey());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isRecordingHotkey(); }, 5000));
    EXPECT_EQ(settings.hotkeyKeyCode(), 40);
    EXPECT_EQ(settings.hotkeyModifiers(), 2304);
    EXPECT_EQ(pane->recorderButton()->text(), QStringLiteral("⌥⌘K"));
    EXPECT_EQ(real->registered(), (HotKeyManager::Combination{40, 2304}));
    EXPECT_EQ(captures, 0) << "the recorded press is not a capture";

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures == 1; }, 5000));

    // Another program holds Ctrl+Shift+2: restoring the default is refused.
    OtherClient other;
    ASSERT_TRUE(other.grab(0x32 /* "2" */, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    pane->resetButton()->click();
    EXPECT_EQ(settings.hotkeyKeyCode(), 19);
    EXPECT_EQ(settings.hotkeyModifiers(), 768);
    EXPECT_EQ(pane->hotkeyNote(), QStringLiteral("⇧⌘2 已被其他程序占用，暂时仍用 ⌥⌘K；下次启动会再试。"));
    EXPECT_TRUE(pane->hotkeyNoteLabel()->isVisible());
    EXPECT_EQ(real->registered(), (HotKeyManager::Combination{40, 2304}));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures == 2; }, 5000));
}
