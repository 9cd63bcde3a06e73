#include "SettingsFixture.h"

#include "core/Log.h"
#include "settings/GeneralPane.h"
#include "settings/HotKeyRecorder.h"
#include "ui/ActionButton.h"
#include "TestFiles.h"
#include "MissingTool.h"

#include <QAction>
#include <QLabel>
#include <QShortcut>
#include <QSignalSpy>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

using Pane = SettingsView::Pane;

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The keycode the X server gives the key that carries `keySym`.
quint32 keycodeOf(xcb_keysym_t keySym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keySym);
    const quint32 code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

class HotKeyRecorderTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        if (!connection())
            SKIP_WITHOUT_TOOL() << "needs an X display for its keyboard map";
        view = openSheet();
        view->setSelectedPane(Pane::general);
        pane = view->generalPane();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }

    // A key as the X server delivers it: Qt's key and text for the keys held, the physical
    // key's keycode as the native scan code. Shortcuts get their chance first, as with
    // real input.
    void press(int qtKey, Qt::KeyboardModifiers modifiers, xcb_keysym_t physical, const QString& text = {})
    {
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog.data();
        if (qt_sendShortcutOverrideEvent(target, 0, qtKey, modifiers, text))
            return;
        const quint32 code = keycodeOf(physical);
        ASSERT_NE(code, 0u);
        QKeyEvent down(QEvent::KeyPress, qtKey, modifiers, code, physical, 0, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, modifiers, code, physical, 0, text);
        QApplication::sendEvent(target, &up);
    }

    void startRecording()
    {
        pane->recorderButton()->click();
        ASSERT_TRUE(pane->isRecordingHotkey());
        ASSERT_EQ(pane->recorderButton()->text(), QStringLiteral("请按下新的组合键…"));
    }

    SettingsView* view = nullptr;
    GeneralPane* pane = nullptr;
};

} // namespace

// The stored key code is the physical key's, whatever character the modifiers make of it.
TEST_F(HotKeyRecorderTest, CombinationsAreStoredAsVirtualKeyAndCarbonMask)
{
    struct Case
    {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        xcb_keysym_t physical;
        QString text;
        int keyCode;
        int mask;
        QString shown;
    };
    const QList<Case> cases = {
        {Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, XK_2, QStringLiteral("@"), 19, 768, QStringLiteral("Ctrl+Shift+2")},
        {Qt::Key_A, Qt::MetaModifier | Qt::AltModifier, XK_a, QStringLiteral("a"), 0, 6144, QStringLiteral("Meta+Alt+A")},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, XK_k, QString(), 40, 2304, QStringLiteral("Ctrl+Alt+K")},
        {Qt::Key_F5, Qt::ShiftModifier, XK_F5, QString(), 96, 512, QString()},
        // The keypad flag is no modifier of the combination.
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, XK_KP_Enter, QString(), 76, 256, QString()},
    };
    for (const Case& c : cases) {
        settings.setHotkeyKeyCode(29);
        settings.setHotkeyModifiers(256);
        hotKeyState.calls.clear();
        startRecording();
        press(c.qtKey, c.modifiers, c.physical, c.text);
        EXPECT_FALSE(pane->isRecordingHotkey()) << c.keyCode;
        EXPECT_FALSE(pane->recorder().isMonitoring());
        EXPECT_EQ(settings.hotkeyKeyCode(), c.keyCode);
        EXPECT_EQ(settings.hotkeyModifiers(), c.mask);
        EXPECT_EQ(grabs(), QStringList{QStringLiteral("grab %1 %2").arg(c.keyCode).arg(c.mask)});
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(pane->recorderButton()->text(), c.shown);
        }
    }
    EXPECT_EQ(defaults.integer(QStringLiteral("hotkeyKeyCode")), 76);
    EXPECT_FALSE(pane->hotkeyNote());
}

// Keys that make no combination are swallowed while the recording goes on: Return does
// not press "Done", a modifier alone records nothing.
TEST_F(HotKeyRecorderTest, KeysWithoutAModifierAndModifiersAloneAreSwallowed)
{
    QSignalSpy done(view->doneButton(), &QAbstractButton::clicked);
    startRecording();
    press(Qt::Key_Return, Qt::NoModifier, XK_Return, QStringLiteral("\r"));
    press(Qt::Key_Tab, Qt::NoModifier, XK_Tab, QStringLiteral("\t"));
    press(Qt::Key_B, Qt::NoModifier, XK_b, QStringLiteral("b"));
    press(Qt::Key_Control, Qt::ControlModifier, XK_Control_L);
    press(Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier, XK_Shift_L);
    press(Qt::Key_Alt, Qt::AltModifier, XK_Alt_L);
    press(Qt::Key_Super_L, Qt::MetaModifier, XK_Super_L);
    press(Qt::Key_CapsLock, Qt::NoModifier, XK_Caps_Lock);
    EXPECT_TRUE(pane->isRecordingHotkey());
    EXPECT_FALSE(view->doneButton()->isDown()) << "a key equivalent presses its button down at once";
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(settings.hotkeyKeyCode(), 19);
    EXPECT_TRUE(grabs().isEmpty());

    // Pressed again, the button stops the recording with the key unchanged.
    pane->recorderButton()->click();
    EXPECT_FALSE(pane->isRecordingHotkey());
    EXPECT_FALSE(pane->recorder().isMonitoring());
    EXPECT_EQ(pane->recorderButton()->text(), QStringLiteral("Ctrl+Shift+2"));

    // Not recording, Return is the sheet's default button again.
    press(Qt::Key_Return, Qt::NoModifier, XK_Return, QStringLiteral("\r"));
    EXPECT_TRUE(done.wait(1000));
}

TEST_F(HotKeyRecorderTest, EscapeEndsTheRecordingAndKeepsTheKey)
{
    startRecording();
    press(Qt::Key_Escape, Qt::ControlModifier, XK_Escape);
    EXPECT_FALSE(pane->isRecordingHotkey());
    EXPECT_TRUE(dialog && dialog->isVisible()) << "Escape belongs to the recorder, not the sheet";
    EXPECT_EQ(settings.hotkeyKeyCode(), 19);
    EXPECT_EQ(settings.hotkeyModifiers(), 768);
    EXPECT_TRUE(grabs().isEmpty());
}

// A combination that is a shortcut elsewhere is recorded, not performed.
TEST_F(HotKeyRecorderTest, AShortcutOfTheApplicationIsRecordedNotPerformed)
{
    QShortcut closeWindow(QKeySequence(Qt::CTRL | Qt::Key_W), dialog);
    closeWindow.setContext(Qt::ApplicationShortcut);
    QSignalSpy activated(&closeWindow, &QShortcut::activated);
    startRecording();
    press(Qt::Key_W, Qt::ControlModifier, XK_w);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(settings.hotkeyKeyCode(), 13);
    EXPECT_EQ(settings.hotkeyModifiers(), 256);
    EXPECT_EQ(pane->recorderButton()->text(), QStringLiteral("Ctrl+W")); // as the menus write it
    EXPECT_TRUE(dialog && dialog->isVisible());

    // Not recording, the same keys act as usual.
    press(Qt::Key_W, Qt::ControlModifier, XK_w);
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(HotKeyRecorderTest, RestoreDefaultsStoresAndRegistersEvenWhileRecording)
{
    settings.setHotkeyKeyCode(40);
    settings.setHotkeyModifiers(2304);
    // The reset button stays where it was when the recording starts, in either language: a
    // click aimed at it must not land on the recorder, which would stop the recording.
    const auto settle = [] {
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    };
    for (const AppLanguage shown : {AppLanguage::en, AppLanguage::zhHans}) {
        language->setSelection(shown);
        settle();
        const QPoint resetAt = pane->resetButton()->mapTo(pane, pane->resetButton()->rect().center());
        pane->recorderButton()->click();
        ASSERT_TRUE(pane->isRecordingHotkey());
        settle();
        EXPECT_EQ(pane->childAt(resetAt), pane->resetButton()) << (shown == AppLanguage::en ? "en" : "zh");
        pane->recorderButton()->click();
    }
    startRecording();
    QTest::mouseClick(pane->resetButton(), Qt::LeftButton);
    EXPECT_EQ(settings.hotkeyKeyCode(), 19);
    EXPECT_EQ(settings.hotkeyModifiers(), 768);
    EXPECT_EQ(grabs(), QStringList{QStringLiteral("grab 19 768")});
    // The recording goes on until a combination or Escape ends it.
    EXPECT_TRUE(pane->isRecordingHotkey());
    EXPECT_EQ(pane->recorderButton()->text(), QStringLiteral("请按下新的组合键…"));
    press(Qt::Key_Escape, Qt::NoModifier, XK_Escape);
    EXPECT_EQ(pane->recorderButton()->text(), QStringLiteral("Ctrl+Shift+2"));
}

// A combination the desktop refuses stays stored, but the combination held before is
// taken back, a note says why, and the log has the refusal.
TEST_F(HotKeyRecorderTest, ARefusedCombinationKeepsThePreviousOneWorking)
{
    QFile::remove(WordBridge::logPath());
    hotKeyState.refused.insert({40, 2304});
    startRecording();
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, XK_k);
    EXPECT_EQ(settings.hotkeyKeyCode(), 40);
    EXPECT_EQ(settings.hotkeyModifiers(), 2304);
    EXPECT_EQ(grabs(), (QStringList{QStringLiteral("grab 40 2304"), QStringLiteral("grab 19 768")}));
    EXPECT_TRUE(hotKeys->isRegistered());
    EXPECT_EQ(hotKeys->registered(), (HotKeyManager::Combination{19, 768}));
    EXPECT_EQ(pane->hotkeyNote(), QStringLiteral("Ctrl+Alt+K 已被其他程序占用，暂时仍用 Ctrl+Shift+2；下次启动会再试。"));
    EXPECT_TRUE(pane->hotkeyNoteLabel()->isVisible());
    EXPECT_EQ(pane->recorderButton()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(QString::fromUtf8(TestFiles::read(WordBridge::logPath())).contains(QStringLiteral("⌥⌘K 注册失败")));

    // Refused again with nothing to fall back on: no hot key, and the note says so.
    hotKeyState.refused.insert({19, 768});
    hotKeys->registerHotKey(40, 2304);
    pane->resetButton()->click();
    EXPECT_FALSE(hotKeys->isRegistered());
    EXPECT_EQ(pane->hotkeyNote(), QStringLiteral("Ctrl+Shift+2 已被其他程序占用，现在没有可用的全局快捷键；下次启动会再试。"));

    // A combination that registers clears the note.
    hotKeyState.refused.clear();
    pane->resetButton()->click();
    EXPECT_TRUE(hotKeys->isRegistered());
    EXPECT_FALSE(pane->hotkeyNote());
    EXPECT_FALSE(pane->hotkeyNoteLabel()->isVisible());

    language->setSelection(AppLanguage::en);
    hotKeyState.refused.insert({40, 2304});
    settings.setHotkeyKeyCode(40);
    settings.setHotkeyModifiers(2304);
    pane->applyHotkey();
    EXPECT_EQ(pane->hotkeyNote(), QStringLiteral("Ctrl+Alt+K is taken by another program; Ctrl+Shift+2 stays in use for now. "
                                                 "Quillex tries again at the next start."));
    // The note stays beside the language picker: it follows a switch.
    language->setSelection(AppLanguage::zhHans);
    EXPECT_EQ(pane->hotkeyNoteLabel()->text(), QStringLiteral("Ctrl+Alt+K 已被其他程序占用，暂时仍用 Ctrl+Shift+2；下次启动会再试。"));
}

// A value edited by hand outside the program is never registered in a garbled form.
TEST_F(HotKeyRecorderTest, AnImpossibleStoredValueIsNotRegistered)
{
    for (const auto& [keyCode, modifiers] : {std::pair{-5, 768}, std::pair{19, -1}}) {
        settings.setHotkeyKeyCode(keyCode);
        settings.setHotkeyModifiers(modifiers);
        pane->applyHotkey();
        EXPECT_TRUE(grabs().isEmpty());
        EXPECT_EQ(hotKeys->registered(), (HotKeyManager::Combination{19, 768})) << "the combination held before stays";
        EXPECT_FALSE(pane->hotkeyNote());
    }
}
