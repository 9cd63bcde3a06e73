/*
 * Drives the preview style panel through its widgets and checks the style it holds. One group of
 * tests clicks, slides and sets colours on a panel that is never shown, then compares the stored
 * style, the marked swatch and the signals sent. The other opens panels in a menu to measure their
 * texts in two languages, and switches the language under a living panel. Controls are found by
 * object name, so renaming one in the panel breaks these tests.
 */
#include "render/PreviewStylePanel.h"

#include "stores/L10nSettings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// gtest builds a new fixture for each test, so every test starts from a panel in the standard
// style and no click carries over.
class PreviewStylePanelTest : public ::testing::Test
{
protected:
    // The default type covers swatches, toggles and step buttons; labels and sliders need their
    // type named. The check is an EXPECT because gtest's ASSERT macros return without a value and
    // do not compile in a function that returns one.
    template <typename T = QAbstractButton>
    T* child(const QString& name)
    {
        T* w = panel.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    // Sends a real press and release at the button's centre, so the style changes through the
    // button's own signals, as it would for a user.
    void click(const QString& name)
    {
        QAbstractButton* b = child(name);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

    // The ring is read from the swatch's dynamic property "current". A property that was never set
    // reads as false.
    bool current(int swatch) { return child(QStringLiteral("swatch-%1").arg(swatch))->property("current").toBool(); }

    PreviewStylePanel panel{PreviewStyle::standard()};
};

} // namespace

TEST(PreviewStylePanelColors, ReadsSixDigitColourTexts)
{
    // No value means the text is refused. Surrounding white space, a missing # and lower case are
    // accepted; anything but six hex digits after at most one # is not.
    struct Case { const char* text; std::optional<QColor> color; };
    const Case cases[] = {
        {"#2E7D32", QColor(0x2E, 0x7D, 0x32)},
        {" #2e7d32\n", QColor(0x2E, 0x7D, 0x32)},
        {"1565c0", QColor(0x15, 0x65, 0xC0)},
        {"#12345", std::nullopt},
        {"#12345678", std::nullopt},
        {"##123456", std::nullopt},
        {"#12G456", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewStylePanel::colorFromHex(QString::fromUtf8(c.text)), c.color) << c.text;
}

TEST(PreviewStylePanelColors, WritesUpperCaseHexRoundingHalvesUp)
{
    // Half of 255 is 127.5, which has to come out as 128, hex 80, and not as 127, hex 7F.
    EXPECT_EQ(PreviewStylePanel::hexString(QColor::fromRgbF(1, 0.5f, 0)), QStringLiteral("#FF8000"));
    EXPECT_EQ(PreviewStylePanel::hexString(QColor(0x1C, 0x1C, 0x1E, 40)), QStringLiteral("#1C1C1E")) << "opacity dropped";
    // A colour given as hue, saturation and value is converted to RGB before it is written.
    EXPECT_EQ(PreviewStylePanel::hexString(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
    EXPECT_EQ(PreviewStylePanel::hexString(QColor()), std::nullopt);
}

TEST_F(PreviewStylePanelTest, OffersTheSevenSwatchesInOrder)
{
    // The order matters beyond looks: the object names swatch-0 to swatch-6 count along this list,
    // and the other tests pick colours by that number.
    const QStringList names = {"自动（跟随深浅色）", "黑", "红", "绿", "蓝", "紫", "灰"};
    // The first entry has no hex text: choosing it clears the stored colour instead of storing
    // one.
    const QList<std::optional<QString>> hexes = {std::nullopt, "#1C1C1E", "#D32F2F", "#2E7D32", "#1565C0", "#6A1B9A", "#8E8E93"};
    ASSERT_EQ(panel.swatches().size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(panel.swatches()[i].name, names[i]);
        EXPECT_EQ(panel.swatches()[i].hex, hexes[i]);
        EXPECT_EQ(child(QStringLiteral("swatch-%1").arg(i))->toolTip(), names[i]);
    }
    EXPECT_EQ(panel.width(), 300);
}

TEST_F(PreviewStylePanelTest, SwatchesStoreTheirColourAndCarryTheRing)
{
    QSignalSpy spy(&panel, &PreviewStylePanel::styleChanged);
    EXPECT_TRUE(current(0));

    click(QStringLiteral("swatch-1"));
    EXPECT_EQ(panel.style().colorHex, QStringLiteral("#1C1C1E"));
    EXPECT_TRUE(current(1));
    EXPECT_FALSE(current(0));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<PreviewStyle>().colorHex, QStringLiteral("#1C1C1E"));

    click(QStringLiteral("swatch-0"));
    EXPECT_EQ(panel.style().colorHex, std::nullopt);
    EXPECT_TRUE(current(0));
    EXPECT_FALSE(current(1));

    // The same colour in lower case is no swatch's text, though the picker shows it.
    PreviewStyle lower = PreviewStyle::standard();
    // The ring goes by the stored text, compared exactly, while the picker goes by the colour the
    // text stands for.
    lower.colorHex = QStringLiteral("#1c1c1e");
    panel.setStyle(lower);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(current(i)) << i;
    EXPECT_EQ(panel.customColor(), QColor(0x1C, 0x1C, 0x1E));

    // An unreadable colour: no ring, the picker shows the primary colour.
    lower.colorHex = QStringLiteral("tomato");
    // Qt knows this word as a colour name, but the panel reads hex digits alone and falls back to
    // the palette.
    panel.setStyle(lower);
    EXPECT_EQ(panel.customColor(), panel.palette().color(QPalette::WindowText));
}

TEST_F(PreviewStylePanelTest, ThePickerStoresItsColourWithoutOpacity)
{
    panel.setCustomColor(QColor::fromRgbF(1, 0.5f, 0, 0.4f));
    EXPECT_EQ(panel.style().colorHex, QStringLiteral("#FF8000"));
    const PreviewStyle before = panel.style();
    // An invalid colour is ignored and does not clear the one stored before.
    panel.setCustomColor(QColor());
    EXPECT_EQ(panel.style(), before);
}

TEST_F(PreviewStylePanelTest, SizeControlsStayInRangeAndShowWholeNumbers)
{
    PreviewStyle s = PreviewStyle::standard();
    // The label drops the fraction: 22.7 shows as 22, where rounding would give 23.
    s.fontSize = 22.7;
    panel.setStyle(s);
    EXPECT_EQ(child<QLabel>(QStringLiteral("fontSizeValue"))->text(), QStringLiteral("22"));

    auto* slider = child<QSlider>(QStringLiteral("fontSizeSlider"));
    // The range runs from 12 to 48. At the top a step up changes nothing, and a step down moves
    // both the style and the slider to 47.
    slider->setValue(48);
    EXPECT_EQ(panel.style().fontSize, 48.0);
    click(QStringLiteral("stepUp"));
    EXPECT_EQ(panel.style().fontSize, 48.0);
    click(QStringLiteral("stepDown"));
    EXPECT_EQ(panel.style().fontSize, 47.0);
    EXPECT_EQ(slider->value(), 47);

    // QSlider clamps 0 to its minimum, so the style receives 12.
    slider->setValue(0);
    EXPECT_EQ(panel.style().fontSize, 12.0);
    click(QStringLiteral("stepDown"));
    EXPECT_EQ(panel.style().fontSize, 12.0);
    EXPECT_EQ(child<QLabel>(QStringLiteral("fontSizeValue"))->text(), QStringLiteral("12"));
}

TEST_F(PreviewStylePanelTest, TogglesWriteTheirFlagAndResetRestoresTheStandardStyle)
{
    // In the standard style the letters are italic and the other three flags are off, so one click
    // on each turns italic letters off and the rest on.
    click(QStringLiteral("lettersItalic"));
    click(QStringLiteral("lettersBold"));
    click(QStringLiteral("digitsItalic"));
    click(QStringLiteral("digitsBold"));
    click(QStringLiteral("swatch-3"));
    const PreviewStyle s = panel.style();
    EXPECT_FALSE(s.lettersItalic);
    EXPECT_TRUE(s.lettersBold);
    EXPECT_TRUE(s.digitsItalic);
    EXPECT_TRUE(s.digitsBold);

    // The spy starts after the clicks, so it counts the reset alone: one signal, although five
    // settings change back.
    QSignalSpy spy(&panel, &PreviewStylePanel::styleChanged);
    click(QStringLiteral("resetButton"));
    EXPECT_EQ(panel.style(), PreviewStyle::standard());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(child(QStringLiteral("lettersItalic"))->isChecked());
    EXPECT_FALSE(child(QStringLiteral("digitsBold"))->isChecked());
    EXPECT_TRUE(current(0));

    // A style set from outside is shown, not announced.
    spy.clear();
    panel.setStyle(s);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(child(QStringLiteral("digitsBold"))->isChecked());
}

// Shown as a popup shows it: in a menu under a button at a window's right edge.
class PreviewStylePanelPopupTest : public ::testing::Test
{
protected:
    // The button spans x 480 to 512 of a window 520 wide, so a panel 300 wide cannot fit to the
    // right of its left edge inside the window.
    PreviewStylePanelPopupTest()
    {
        window.setGeometry(0, 0, 520, 400);
        anchor = new QToolButton(&window);
        anchor->setText(QStringLiteral("Aa"));
        anchor->setGeometry(480, 10, 32, 24);
        window.show();
    }
    // The language setting is shared by the whole process, so it is put back for the tests that
    // run afterwards.
    ~PreviewStylePanelPopupTest() override { L10nSettings::shared().overrideForLaunch(AppLanguage::system); }

    // The panel open in a menu, laid out as the menu lays it out by its size hint.
    QMenu* open(PreviewStylePanel* panel)
    {
        // Ownership runs from the anchor to the menu, the action and the panel, so deleting the
        // menu deletes the panel too.
        auto* menu = new QMenu(anchor);
        auto* action = new QWidgetAction(menu);
        action->setDefaultWidget(panel);
        menu->addAction(action);
        // popup() returns at once, unlike exec(), so the wait below is needed before anything is
        // measured.
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        return menu;
    }

    QWidget window;
    QToolButton* anchor = nullptr;
};

TEST_F(PreviewStylePanelPopupTest, EveryTextFitsInBothLanguages)
{
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        SCOPED_TRACE(AppLanguages::rawValue(language).toStdString());
        // Set before the panel is built, so its first layout is already made for this language.
        L10nSettings::shared().overrideForLaunch(language);
        auto* panel = new PreviewStylePanel(PreviewStyle::standard());
        QMenu* menu = open(panel);
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            // A wrapped label has to be tall enough for its width; a single line has to be wide
            // enough for its whole text.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
            }
            // The label's rectangle is moved into the panel's coordinates, which also catches a
            // label that is large enough but cut off by the panel's edge.
            EXPECT_TRUE(panel->rect().contains(QRect(label->mapTo(panel, QPoint(0, 0)), label->size())));
        }
        for (const QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
            if (!button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
        EXPECT_EQ(panel->width(), PreviewStylePanel::panelWidth);
        menu->close();
        // close() merely hides the menu. Deleting it frees the panel and leaves the anchor without
        // a menu for the next language.
        delete anchor->findChild<QMenu*>();
    }
}

TEST_F(PreviewStylePanelPopupTest, TextsFollowTheInterfaceLanguage)
{
    L10nSettings::shared().overrideForLaunch(AppLanguage::zhHans);
    PreviewStylePanel panel(PreviewStyle::standard());
    const auto texts = [&] {
        QStringList all;
        // This panel is never shown, so isVisible() would be false for each label. isVisibleTo()
        // asks whether the label would show if the panel did.
        for (const QLabel* label : panel.findChildren<QLabel*>())
            if (label->isVisibleTo(&panel))
                all << label->text();
        return all;
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("字母")));
    // The same panel has to change its texts in place, without being built again.
    L10nSettings::shared().overrideForLaunch(AppLanguage::en);
    EXPECT_TRUE(texts().contains(QStringLiteral("Letters"))) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts().contains(QStringLiteral("字母")));
}
