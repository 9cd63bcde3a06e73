// The main window by the keyboard alone, read the way a screen reader reads it: every control
// is a stop of Tab and Shift+Tab and has a name, the symbol palette inserts by keys, a
// history entry goes with Delete, and the menu bar gives the keys back after Escape.

#include "AccessibleTree.h"
#include "SmokeFixture.h"

#include "editing/FormulaCatalog.h"
#include "l10n/L10n.h"
#include "library/FormulaLibrary.h"
#include "ui/ShortcutText.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

using Object = AccessibleTree::Object;

bool sameObject(const std::optional<Object>& a, const std::optional<Object>& b)
{
    return a.has_value() == b.has_value() && (!a || (a->name == b->name && a->role == b->role && a->extents == b->extents));
}

QString describe(const QList<Object>& stops)
{
    QStringList parts;
    for (const Object& stop : stops)
        parts << QStringLiteral("[%1] %2").arg(stop.role, stop.name);
    return parts.join(QStringLiteral(" | "));
}

class MainWindowKeyboardSmokeTest : public SmokeFixture
{
protected:
    bool startIn(const QString& language)
    {
        L10nStore::shared().set(language == QStringLiteral("en") ? ResolvedLanguage::en : ResolvedLanguage::zhHans);
        return driver.start({QStringLiteral("--language"), language});
    }

    std::optional<Object> focused() const { return AccessibleTree::focused(driver.pid()); }

    // The keys are in the editor (a screen reader hears its name).
    bool keysInEditor() const
    {
        return QuillexDriver::waitFor(
            [&] {
                const std::optional<Object> now = focused();
                return now && now->name == QStringLiteral("LaTeX");
            },
            shownWithinMs);
    }

    // Presses `key` and waits until the keys have moved on: the object that has them then.
    std::optional<Object> press(const QString& key)
    {
        const std::optional<Object> before = focused();
        if (!driver.key(key))
            return std::nullopt;
        std::optional<Object> after;
        QuillexDriver::waitFor([&] { return !sameObject(after = focused(), before); }, shownWithinMs);
        return sameObject(after, before) ? std::nullopt : after;
    }

    // From the editor, `leave` and then `step` until the keys are back in the editor: every
    // stop on the way, in order. Empty when a key led nowhere or the walk did not come back.
    QList<Object> walkFromEditor(const QString& leave, const QString& step)
    {
        QList<Object> stops;
        std::optional<Object> at = press(leave);
        for (int i = 0; at && at->name != QStringLiteral("LaTeX") && i < 100; ++i) {
            stops << *at;
            at = press(step);
        }
        return at && at->name == QStringLiteral("LaTeX") ? stops : QList<Object>();
    }

    // Two records, "x^2" and then "y" (in the editor), saved.
    bool twoRecords()
    {
        return clickEditor() && driver.type(QStringLiteral("x^2")) && driver.key(QStringLiteral("ctrl+n"))
            && driver.type(QStringLiteral("y"))
            && QuillexDriver::waitFor([] { return QuillexDriver::history().size() == 2; }, shownWithinMs);
    }

    static QStringList latexOfHistory()
    {
        QStringList latex;
        for (const QJsonValue& record : QuillexDriver::history())
            latex << record.toObject().value(QStringLiteral("latex")).toString();
        return latex;
    }
};

bool contains(const QList<Object>& stops, const QString& name, const QString& role = {})
{
    return std::any_of(stops.begin(), stops.end(),
                       [&](const Object& stop) { return stop.name == name && (role.isEmpty() || stop.role == role); });
}

// Each language: Tab leads from the editor (Ctrl+Tab leaves it) round the whole window and
// back, every stop named and on screen, the two side columns and the palette included;
// Shift+Tab goes the same way backwards.
class MainWindowWalk : public MainWindowKeyboardSmokeTest, public ::testing::WithParamInterface<const char*>
{
};

} // namespace

TEST_P(MainWindowWalk, TabAndShiftTabReachEveryControlByName)
{
    const QString language = QString::fromLatin1(GetParam());
    ASSERT_TRUE(startIn(language));
    ASSERT_TRUE(twoRecords());
    // With the palette shown, the keys still in the editor.
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+alt+e")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(L(QStringLiteral("搜符号或命令"))); }, shownWithinMs));
    ASSERT_TRUE(keysInEditor());

    const QList<Object> forward = walkFromEditor(QStringLiteral("ctrl+Tab"), QStringLiteral("Tab"));
    ASSERT_FALSE(forward.isEmpty()) << "Tab did not come round to the editor";
    for (const Object& stop : forward) {
        EXPECT_FALSE(stop.name.trimmed().isEmpty()) << "a stop without a name: [" << stop.role.toStdString() << "] at "
                                                    << stop.extents.x() << "," << stop.extents.y();
        EXPECT_FALSE(stop.extents.isEmpty()) << stop.name.toStdString();
    }
    const QString junior = FormulaLibrary::groups(FormulaStage::junior).first().formulas.first().displayTitle();
    const QStringList wanted = {
        L(QStringLiteral("学段")),
        L(QStringLiteral("搜公式，如 面积 / 勾股")),
        L(QStringLiteral("新建")),
        L(QStringLiteral("公式面板")),
        ShortcutText::native(L(QStringLiteral("新建一条公式（⌘N）"))),
        L(QStringLiteral("搜索公式")),
        L(QStringLiteral("清空")),
        ShortcutText::native(L(QStringLiteral("设置（⌘,）"))),
        L(QStringLiteral("搜符号或命令")),
        FormulaCatalog::groups().first().displayTitle(),
        FormulaCatalog::groups().first().items.first().displayName(),
    };
    for (const QString& name : wanted)
        EXPECT_TRUE(contains(forward, name)) << name.toStdString() << " not reached: " << describe(forward).toStdString();
    EXPECT_TRUE(contains(forward, QStringLiteral("y"), QStringLiteral("list item"))) << "no history row";
    EXPECT_TRUE(contains(forward, junior, QStringLiteral("list item"))) << "no library row";
    // Nothing is visited twice in a round.
    for (const Object& stop : forward)
        EXPECT_EQ(std::count_if(forward.begin(), forward.end(), [&](const Object& o) { return sameObject(o, stop); }), 1)
            << stop.name.toStdString();
    QuillexDriver::screenshot(QStringLiteral("keyboard-walk-") + language);

    if (language != QStringLiteral("en"))
        return; // the way back is the same in every language
    QList<Object> backward = walkFromEditor(QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(describe(backward), describe(forward)) << "Shift+Tab does not go Tab's way backwards";
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, MainWindowWalk, ::testing::Values("en", "zh-Hans"));

// The palette by keys: opened by its shortcut the keys stay in the editor, F6 takes them to
// its search field, Down into the cells, Enter inserts at the caret (the keys back in the
// editor), and Escape closes it.
TEST_F(MainWindowKeyboardSmokeTest, SymbolFromThePaletteByKeysAlone)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("x=")));
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+alt+e")));
    const QString search = L(QStringLiteral("搜符号或命令"));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(search); }, shownWithinMs)) << "no palette";
    ASSERT_TRUE(keysInEditor()) << "opening the palette took the keys from the editor";

    std::optional<Object> at = press(QStringLiteral("F6"));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->name, search);
    ASSERT_TRUE(driver.type(QStringLiteral("alpha")));
    at = press(QStringLiteral("Down"));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->role, QStringLiteral("push button"));
    EXPECT_EQ(at->name, QStringLiteral("alpha"));
    QuillexDriver::screenshot(QStringLiteral("keyboard-palette-cell"));
    ASSERT_TRUE(driver.key(QStringLiteral("Return")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("x=\\alpha")); }, shownWithinMs))
        << "Enter inserted nothing";
    ASSERT_TRUE(keysInEditor()) << "the keys did not come back to the editor";
    EXPECT_TRUE(driver.shows(search)) << "the palette closed after an insertion";

    // Into the palette again, then Escape: it closes and typing goes on in the editor.
    at = press(QStringLiteral("F6"));
    ASSERT_TRUE(at);
    ASSERT_EQ(at->name, search);
    ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(search); }, shownWithinMs)) << "Escape left it open";
    ASSERT_TRUE(driver.type(QStringLiteral("+1")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("x=\\alpha+1")); }, shownWithinMs));
    EXPECT_TRUE(driver.quit()) << driver.errors().toStdString();
}

// Delete and Backspace on the history list's row delete that entry, as the row menu's
// Delete does.
TEST_F(MainWindowKeyboardSmokeTest, DeleteOnAHistoryRow)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(twoRecords());
    // The history's search field, then its list: the row of the note in the editor.
    std::optional<Object> at = press(QStringLiteral("F6"));
    ASSERT_TRUE(at);
    ASSERT_EQ(at->name, L(QStringLiteral("搜索公式")));
    at = press(QStringLiteral("Tab"));
    ASSERT_TRUE(at);
    ASSERT_EQ(at->role, QStringLiteral("list item"));
    ASSERT_EQ(at->name, QStringLiteral("y"));
    QuillexDriver::screenshot(QStringLiteral("keyboard-history-row"));

    ASSERT_TRUE(driver.key(QStringLiteral("Delete")));
    ASSERT_TRUE(QuillexDriver::waitFor([] { return latexOfHistory() == QStringList{QStringLiteral("x^2")}; }, shownWithinMs))
        << "Delete left " << latexOfHistory().join(QStringLiteral(", ")).toStdString();
    // The keys stay on the list, on the entry left.
    at = focused();
    ASSERT_TRUE(at);
    ASSERT_EQ(at->name, QStringLiteral("x^2"));
    ASSERT_TRUE(driver.key(QStringLiteral("BackSpace")));
    EXPECT_TRUE(QuillexDriver::waitFor([] { return latexOfHistory().isEmpty(); }, shownWithinMs))
        << "Backspace left " << latexOfHistory().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(driver.quit()) << driver.errors().toStdString();
}

// Escape in a menu opened by Alt+F or F10 gives the keys back to the editor in one press:
// what is typed next is not lost in the menu bar.
TEST_F(MainWindowKeyboardSmokeTest, EscapeFromTheMenuGivesTheKeysBack)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("a")));
    // Alt+F opens the File menu, F10 the first one.
    const QList<QPair<QString, QString>> openings = {{QStringLiteral("alt+f"), L(QStringLiteral("新建公式"))},
                                                     {QStringLiteral("F10"), L(QStringLiteral("关于 Quillex"))}};
    for (const auto& [opening, item] : openings) {
        ASSERT_TRUE(driver.key(opening));
        ASSERT_TRUE(QuillexDriver::waitFor([&] { return AccessibleTree::menuItemExtents(driver.pid(), item).has_value(); },
                                           shownWithinMs))
            << opening.toStdString() << " opened no menu";
        ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
        ASSERT_TRUE(driver.type(QStringLiteral("b")));
    }
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("abb")); }, shownWithinMs))
        << "typed keys went to the menu bar";
    EXPECT_TRUE(driver.quit()) << driver.errors().toStdString();
}
