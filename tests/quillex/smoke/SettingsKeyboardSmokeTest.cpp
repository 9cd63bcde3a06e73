// The settings sheet by a user of the keyboard alone, read the way a screen reader reads it:
// every control of every pane is a Tab stop, in the order the sheet reads, with a name in the
// interface language; a drop-down list opened from the keyboard shows above the sheet.

#include "AccessibleTree.h"
#include "SmokeFixture.h"
#include "XInput.h"

#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

namespace {

using Object = AccessibleTree::Object;

bool same(const Object& a, const Object& b)
{
    return a.name == b.name && a.role == b.role && a.extents == b.extents;
}

// Reading order: left to right along a row, rows from top to bottom.
bool readsBefore(const Object& a, const Object& b)
{
    const bool oneRow = a.extents.top() <= b.extents.bottom() && b.extents.top() <= a.extents.bottom();
    return oneRow ? a.extents.left() < b.extents.left() : a.extents.top() < b.extents.top();
}

QString describe(const QList<Object>& objects)
{
    QStringList parts;
    for (const Object& o : objects)
        parts << QStringLiteral("%1 (%2)").arg(o.name, o.role);
    return parts.join(QStringLiteral(" | "));
}

bool hasHan(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

class SettingsKeyboardSmokeTest : public SmokeFixture
{
protected:
    // Starts the program in `language` and opens the sheet from the keyboard; the sheet's X
    // window, or empty.
    QString openSheet(ResolvedLanguage language)
    {
        L10nStore::shared().set(language);
        const QString argument = language == ResolvedLanguage::en ? QStringLiteral("en") : QStringLiteral("zh-Hans");
        if (!driver.start({QStringLiteral("--language"), argument}))
            return {};
        // The start-up fetch of the missing model has ended first: its run would swap the
        // model pane's Download for Cancel in the middle of a walk.
        if (!driver.statusShownStartingWith(L(QStringLiteral("下载失败：x")).chopped(1), 60000))
            return {};
        const QStringList before = driver.otherWindows();
        if (!driver.focus(driver.mainWindow()) || !driver.key(QStringLiteral("ctrl+comma")))
            return {};
        const QString sheet = driver.waitForNewWindow(before, QSize(400, 300));
        if (sheet.isEmpty() || !driver.waitForDialogKeys())
            return {};
        // The keys are on the sheet (on its sidebar, as the walks check).
        const QRect area = driver.geometry(sheet);
        const bool onSheet = QuillexDriver::waitFor(
            [&] {
                const std::optional<Object> focused = AccessibleTree::focused(driver.pid());
                return focused && area.contains(focused->extents);
            },
            shownWithinMs);
        return onSheet ? sheet : QString();
    }

    // Tab until the keys are on a control of `role`; false when none came within a few.
    bool tabTo(const QString& role)
    {
        for (int i = 0; i < 12; ++i) {
            const std::optional<Object> before = AccessibleTree::focused(driver.pid());
            std::optional<Object> now;
            if (!before || !driver.key(QStringLiteral("Tab"))
                || !QuillexDriver::waitFor(
                    [&] { return (now = AccessibleTree::focused(driver.pid())) && !same(*now, *before); }, shownWithinMs))
                return false;
            if (now->role == role)
                return true;
        }
        return false;
    }

    // Presses `key` until the keys are back where they started: the stops passed, in order,
    // the starting one last. Empty when a key moved the keys nowhere within the bound.
    QList<Object> round(const QString& key)
    {
        const std::optional<Object> start = AccessibleTree::focused(driver.pid());
        if (!start)
            return {};
        QList<Object> stops;
        Object previous = *start;
        while (stops.size() < 40) {
            std::optional<Object> now;
            if (!driver.key(key)
                || !QuillexDriver::waitFor(
                    [&] { return (now = AccessibleTree::focused(driver.pid())) && !same(*now, previous); }, shownWithinMs))
                return {};
            stops << *now;
            if (same(*now, *start))
                return stops;
            previous = *now;
        }
        return {};
    }

    // Walks every pane by Tab and Shift+Tab, from its sidebar row: the pane's controls top to
    // bottom, then Done, then the row again; every control that takes the keys is one of the
    // stops (a list by its one row that Tab reaches) and every stop is named, on screen.
    void walkEveryPane(const QString& sheet, ResolvedLanguage language)
    {
        const QRect sheetArea = driver.geometry(sheet);
        const QString done = L(QStringLiteral("完成"));
        const QStringList panes = {L(QStringLiteral("识别引擎")),  L(QStringLiteral("快速识别模型")),
                                   L(QStringLiteral("混排识别模型")), L(QStringLiteral("AI 服务")),
                                   L(QStringLiteral("Word 集成")),  L(QStringLiteral("通用")),
                                   L(QStringLiteral("关于"))};
        for (qsizetype i = 0; i < panes.size(); ++i) {
            SCOPED_TRACE(panes[i].toStdString());
            if (i > 0) {
                ASSERT_TRUE(driver.key(QStringLiteral("Down")));
            }
            std::optional<Object> row;
            ASSERT_TRUE(QuillexDriver::waitFor(
                [&] { return (row = AccessibleTree::focused(driver.pid())) && (i == 0 || row->name == panes[i]); },
                shownWithinMs))
                << "the sidebar did not move to the pane";
            ASSERT_EQ(row->name.toStdString(), panes[i].toStdString()) << "the sidebar's row is not named after its pane";

            const QList<Object> forward = round(QStringLiteral("Tab"));
            ASSERT_FALSE(forward.isEmpty()) << "Tab stopped moving";
            ASSERT_GE(forward.size(), 2);
            EXPECT_TRUE(same(forward.last(), *row));
            EXPECT_EQ(forward[forward.size() - 2].name.toStdString(), done.toStdString())
                << "Done is not the last stop: " << describe(forward).toStdString();
            for (qsizetype s = 1; s + 2 < forward.size(); ++s) {
                EXPECT_TRUE(readsBefore(forward[s - 1], forward[s]))
                    << forward[s - 1].name.toStdString() << " before " << forward[s].name.toStdString();
            }

            for (const Object& stop : forward) {
                EXPECT_FALSE(stop.name.trimmed().isEmpty()) << "a stop without a name: " << stop.role.toStdString();
                EXPECT_TRUE(sheetArea.contains(stop.extents)) << stop.name.toStdString() << " is not on the sheet";
                if (language == ResolvedLanguage::en) {
                    EXPECT_FALSE(hasHan(stop.name)) << "untranslated: " << stop.name.toStdString();
                } else if (stop.name != QStringLiteral("Base URL") && stop.name != QStringLiteral("API Key")) {
                    EXPECT_TRUE(hasHan(stop.name)) << "not in Chinese: " << stop.name.toStdString();
                }
            }

            // Every control that takes the keys is reached: a list by the row Tab stops at. A
            // label whose text can be selected takes them from a click only.
            for (const Object& control : AccessibleTree::focusables(driver.pid(), L(QStringLiteral("设置")))) {
                if (control.role == QStringLiteral("label"))
                    continue;
                const bool reached = std::any_of(forward.begin(), forward.end(), [&](const Object& stop) {
                    if (control.role == QStringLiteral("list item") && stop.role == control.role)
                        return stop.extents.left() == control.extents.left() && stop.extents.width() == control.extents.width();
                    return same(stop, control);
                });
                EXPECT_TRUE(reached) << "never reached: " << control.name.toStdString() << " (" << control.role.toStdString()
                                     << ") in " << describe(forward).toStdString();
            }

            // Shift+Tab goes back the same way.
            const QList<Object> backward = round(QStringLiteral("shift+Tab"));
            ASSERT_EQ(backward.size(), forward.size()) << describe(backward).toStdString();
            for (qsizetype s = 0; s + 1 < forward.size(); ++s) {
                const Object& expected = forward[forward.size() - 2 - s];
                EXPECT_TRUE(same(backward[s], expected))
                    << backward[s].name.toStdString() << " where " << expected.name.toStdString() << " was";
            }
        }
    }
};

} // namespace

TEST_F(SettingsKeyboardSmokeTest, TabReachesAndNamesEveryControlOfEveryPaneInBothLanguages)
{
    for (const ResolvedLanguage language : {ResolvedLanguage::en, ResolvedLanguage::zhHans}) {
        SCOPED_TRACE(language == ResolvedLanguage::en ? "English" : "Chinese");
        const QString sheet = openSheet(language);
        ASSERT_FALSE(sheet.isEmpty()) << "no sheet with the keys on its sidebar";
        walkEveryPane(sheet, language);
        ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
        ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.otherWindows().contains(sheet); }, shownWithinMs));
        ASSERT_TRUE(driver.quit()) << driver.errors().toStdString();
    }
}

// The interface language's list, opened with Space on the focused control, shows above the
// sheet, and a choice made in it by the keys re-renders the sheet in that language.
TEST_F(SettingsKeyboardSmokeTest, TheLanguageListOpensAboveTheSheet)
{
    const QString sheet = openSheet(ResolvedLanguage::en);
    ASSERT_FALSE(sheet.isEmpty()) << "no sheet with the keys on its sidebar";
    // General, then its first control.
    ASSERT_TRUE(driver.key(QStringLiteral("End Up")));
    const QString language = L(QStringLiteral("界面语言"));
    ASSERT_TRUE(tabTo(QStringLiteral("combo box"))) << "Tab did not reach the language list";
    EXPECT_EQ(AccessibleTree::focused(driver.pid()).value_or(Object()).name.toStdString(), language.toStdString());

    const QStringList before = driver.otherWindows();
    ASSERT_TRUE(driver.key(QStringLiteral("space")));
    const QString list = driver.waitForNewWindow(before, QSize(40, 40));
    ASSERT_FALSE(list.isEmpty()) << "Space opened no list";
    // The X server shows the list, not the sheet, at the list's middle; it stays so once the
    // program has handled what showing it brought.
    const QRect area = driver.geometry(list);
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("mousemove"), QString::number(area.center().x()),
                                 QString::number(area.center().y())}));
    const auto onTop = [&] {
        const QList<quint32> under = XInput::windowsUnderPointer();
        return !under.isEmpty() && under.first() == list.toUInt();
    };
    ASSERT_TRUE(QuillexDriver::waitFor(onTop, shownWithinMs)) << "the list opened under the sheet";
    // The program answers the bus from its event loop: once it has, what the list's showing
    // queued there (a sheet raising itself) has been done.
    AccessibleTree::focused(driver.pid());
    EXPECT_TRUE(onTop()) << "the sheet came back over its list";
    QuillexDriver::screenshot(QStringLiteral("settings-language-list"));

    // Chosen by the keys: the first entry, then the next (the pointer over the list has
    // marked one already).
    ASSERT_TRUE(driver.key(QStringLiteral("Home Down Return")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("完成")); }, shownWithinMs))
        << "the sheet did not turn Chinese";
    ASSERT_TRUE(driver.otherWindows().contains(sheet)) << "the choice closed the sheet";
    ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.otherWindows().contains(sheet); }, shownWithinMs));
    EXPECT_TRUE(driver.quit()) << driver.errors().toStdString();
}
