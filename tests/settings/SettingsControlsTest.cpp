/*
 * Drives the settings controls with synthetic clicks, drags and key presses and checks their
 * state, what they report and how they draw. The switch, the disclosure and the subsection bar
 * report what the user does and stay silent when code changes them, so the tests collect reports
 * in lists and compare those. Apart from the focus ring test the widgets are never shown, so
 * events are sent to them directly and layout updates are called by hand. The symbol test swaps
 * the palette of the whole application and has to put it back.
 */
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/settings/SettingsSymbols.h"
#include "main/settings/SymbolView.h"

#include "support/ContrastRatio.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A slider whose thumb travels from x = 10 over 200 points.
class TravelSlider : public NimboSlider
{
public:
    TravelSlider() : NimboSlider(0, 0, 100) { resize(220, 22); }
    // Puts a fixed travel in place of the slider's own, so positions can be worked out by hand:
    // 200 points for 100 steps is 2 points a step, and the value is (x - 10) / 2.
    QRectF thumbTravel() const override { return travel; }
    QRectF travel{10, 0, 200, 22};
};

void mouse(QWidget *w, QEvent::Type type, qreal x)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, 10), w->mapToGlobal(QPointF(x, 10)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(NimboSlider, ReleaseSelectsTheRoundedValueUnderThePointer)
{
    // 111 gives (111 - 10) / 2 = 50.5, which rounds up to 51; -40 and 400 lie outside the travel
    // and stop at 0 and 100.
    const std::pair<qreal, int> cases[] = {{111, 51}, {110, 50}, {-40, 0}, {400, 100}, {210, 100}};
    for (const auto &[x, expected] : cases) {
        TravelSlider slider;
        // The start has to differ from the result, or the release would change nothing and there
        // would be no report to count. It also puts the thumb far from the pointer, so no drag
        // offset shifts the value.
        slider.setValue(expected == 0 ? 30 : 0);
        QList<int> sent;
        QObject::connect(&slider, &NimboSlider::valueSelected, [&](int v) { sent << v; });
        mouse(&slider, QEvent::MouseButtonPress, x);
        EXPECT_TRUE(sent.isEmpty()) << "a press alone changes nothing";
        mouse(&slider, QEvent::MouseButtonRelease, x);
        EXPECT_EQ(slider.value(), expected) << x;
        EXPECT_EQ(sent, QList<int>{expected}) << x;
    }
}

TEST(NimboSlider, PressNearTheThumbKeepsItsDistanceWhileDragging)
{
    TravelSlider slider;
    slider.setValue(50); // thumb centre at 110
    // The pointer is 10 to the right of the thumb centre. That distance is kept and subtracted
    // from later positions, so the thumb does not jump to the pointer.
    mouse(&slider, QEvent::MouseButtonPress, 120);
    EXPECT_EQ(slider.dragOffset(), 10);
    QList<int> sent;
    QObject::connect(&slider, &NimboSlider::valueSelected, [&](int v) { sent << v; });
    mouse(&slider, QEvent::MouseMove, 120.4); // 110.4 → 50.2 → 50: same value, nothing sent
    EXPECT_TRUE(sent.isEmpty());
    mouse(&slider, QEvent::MouseMove, 140); // 130 → 60
    mouse(&slider, QEvent::MouseMove, 140.3); // still 60
    mouse(&slider, QEvent::MouseButtonRelease, 140.3);
    EXPECT_EQ(sent, QList<int>{60});
    EXPECT_TRUE(slider.didDrag());

    mouse(&slider, QEvent::MouseButtonPress, 130.5 + 10); // 10.5 from the thumb centre at 130
    // A distance of 10 is still near, 10.5 is not, and then the thumb goes to the pointer itself.
    // The press also clears the drag flag of the gesture before.
    EXPECT_EQ(slider.dragOffset(), 0);
    EXPECT_FALSE(slider.didDrag());
}

TEST(NimboSlider, DisabledOrWithoutTravelIgnoresThePointer)
{
    TravelSlider slider;
    slider.setValue(50);
    mouse(&slider, QEvent::MouseButtonPress, 115);
    // The press at 115 keeps an offset of 5, so 116 means 111, which is 50.5 and gives 51.
    mouse(&slider, QEvent::MouseMove, 116);
    const qreal offset = slider.dragOffset();
    slider.setEnabled(false);
    mouse(&slider, QEvent::MouseButtonPress, 30);
    mouse(&slider, QEvent::MouseButtonRelease, 30);
    // An accepted press at 30 would be far from the thumb and reset both the offset and the drag
    // flag. That they keep their values shows the disabled slider began no gesture.
    EXPECT_EQ(slider.dragOffset(), offset);
    EXPECT_TRUE(slider.didDrag());
    EXPECT_EQ(slider.value(), 51);

    TravelSlider narrow;
    narrow.travel = QRectF(10, 0, 0, 22);
    // A travel of no width leaves nothing to divide the position by, so the value stays where it
    // was.
    narrow.selectValue(200);
    EXPECT_EQ(narrow.value(), 0);
}

TEST(NimboSlider, NarrowerThanItsThumbHasNoTravel)
{
    NimboSlider slider(0, 0, 100);
    slider.resize(4, 22);
    EXPECT_LE(slider.thumbTravel().width(), 0.0 + 4);
    slider.resize(0, 22);
    // This slider uses its own travel. At width 0 that must stop at zero rather than go negative
    // by the size of the thumb.
    EXPECT_EQ(slider.thumbTravel().width(), 0);
}

// The focus ring of a switch stands out from its track, ON (the accent
// track) as OFF, by at least 3:1.
TEST(NimboSwitch, TheFocusRingStandsOutFromTheTrackOnAndOff)
{
    QWidget window;
    auto *toggle = new NimboSwitch(&window);
    toggle->resize(toggle->sizeHint());
    window.resize(100, 60);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window; without this wait hasFocus could still be false and
    // no ring would be drawn.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    toggle->setFocus();
    ASSERT_TRUE(toggle->hasFocus());
    for (bool on : {true, false}) {
        toggle->setChecked(on);
        const QImage image = toggle->grab().toImage();
        const int middle = image.height() / 2;
        // On the middle row, 1 pixel in from the edge is the ring and 6 in is the track. If the
        // drawing moves either, these positions have to follow.
        const QColor ring = image.pixelColor(1, middle);
        const QColor track = image.pixelColor(6, middle);
        EXPECT_GE(ContrastRatio::between(ring, track), 3.0)
            << (on ? "on" : "off") << ": ring " << ring.name().toStdString() << " on " << track.name().toStdString();
    }
}

TEST(NimboSwitch, ClickTogglesAndReportsCodeChangesDoNot)
{
    NimboSwitch toggle;
    QList<bool> clicks;
    QObject::connect(&toggle, &NimboSwitch::clicked, [&](bool on) { clicks << on; });
    toggle.setChecked(true);
    EXPECT_TRUE(clicks.isEmpty());
    // The switch is on from the silent change above, so the click reports the new state, false.
    toggle.click();
    EXPECT_EQ(clicks, QList<bool>{false});
    EXPECT_FALSE(toggle.isChecked());
}

TEST(SettingsDisclosure, TitleButtonExpandsAndReportsCodeDoesNotReport)
{
    auto *accessory = new QPushButton(QStringLiteral("x"));
    SettingsDisclosure disclosure(QStringLiteral("Advanced"), {new QLabel(QStringLiteral("a"))}, accessory);
    QList<bool> reports;
    disclosure.onExpansionChange = [&](bool expanded) { reports << expanded; };

    EXPECT_FALSE(disclosure.isExpanded);
    // isHidden tells the widget's own setting; isVisible would be false either way because the
    // disclosure is never shown.
    EXPECT_TRUE(disclosure.details()->isHidden());
    // QIcon has no equality operator. Equal cache keys mean the same icon, so collapsedIcon has to
    // hand out copies of one icon, not build a new one per call.
    EXPECT_EQ(disclosure.toggle()->icon().cacheKey(), SettingsDisclosure::collapsedIcon().cacheKey());
    EXPECT_FALSE(SettingsAccessibility::isExpanded(disclosure.toggle()));
    EXPECT_EQ(disclosure.toggle()->accessibleName(), QStringLiteral("Advanced"));
    EXPECT_EQ(accessory->parentWidget(), disclosure.toggle()->parentWidget()) << "accessory on the title line";

    disclosure.toggle()->click();
    EXPECT_TRUE(disclosure.isExpanded);
    EXPECT_FALSE(disclosure.details()->isHidden());
    EXPECT_EQ(disclosure.toggle()->icon().cacheKey(), SettingsDisclosure::expandedIcon().cacheKey());
    EXPECT_TRUE(SettingsAccessibility::isExpanded(disclosure.toggle()));
    disclosure.toggle()->click();
    EXPECT_EQ(reports, (QList<bool>{true, false}));

    disclosure.isExpanded = true;
    // Brings the details in line with the field set above, without a report: the count stays at 2.
    disclosure.updateDisclosure();
    EXPECT_FALSE(disclosure.details()->isHidden());
    EXPECT_EQ(reports.size(), 2);
}

// Bars report into picks through a captured this, so a bar must not outlive the fixture. makeBar
// returns one without a parent, and each test owns it through a unique_ptr.
struct BarFixture : ::testing::Test
{
    SettingsSubsectionBar *makeBar(QWidget *full = nullptr, QWidget *compact = nullptr)
    {
        return new SettingsSubsectionBar({QStringLiteral("A"), QStringLiteral("A much longer section title"), QStringLiteral("C")},
                                         QStringLiteral("Kinds"), full, compact, [this](int i) { picks << i; });
    }
    static void key(QWidget *w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(w, &event);
    }
    QList<int> picks;
};

TEST_F(BarFixture, ClicksAndCodeMoveTheSelectionOnlyClicksReport)
{
    std::unique_ptr<SettingsSubsectionBar> bar(makeBar());
    const auto &buttons = bar->buttons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(bar->tabRow()->accessibleName(), QStringLiteral("Kinds"));
    EXPECT_TRUE(buttons[0]->isCurrent);
    EXPECT_EQ(SettingsAccessibility::value(buttons[0]), QStringLiteral("1"));

    // The first tab is already current, so clicking it changes nothing and is not reported.
    buttons[0]->click();
    EXPECT_TRUE(picks.isEmpty());
    buttons[2]->click();
    EXPECT_EQ(picks, QList<int>{2});
    EXPECT_TRUE(buttons[2]->isCurrent);
    EXPECT_FALSE(buttons[0]->isCurrent);
    EXPECT_EQ(SettingsAccessibility::value(buttons[0]), QStringLiteral("0"));

    bar->setSelectedIndex(1);
    EXPECT_TRUE(buttons[1]->isCurrent);
    EXPECT_EQ(SettingsAccessibility::value(buttons[1]), QStringLiteral("1"));
    EXPECT_EQ(picks.size(), 1);

    // A short title gets a width of 48, and only the longer one goes beyond it.
    EXPECT_EQ(buttons[0]->sizeHint().width(), 48);
    EXPECT_GT(buttons[1]->sizeHint().width(), 48);
    EXPECT_EQ(buttons[0]->sizeHint().height(), 26);
}

TEST_F(BarFixture, ArrowsMoveSelectionAndStopAtTheEnds)
{
    std::unique_ptr<SettingsSubsectionBar> bar(makeBar());
    const auto &buttons = bar->buttons();
    // The selection does not wrap: Left on the first tab and Right on the last leave it alone.
    key(buttons[0], Qt::Key_Left);
    EXPECT_TRUE(picks.isEmpty());
    key(buttons[0], Qt::Key_Right);
    EXPECT_EQ(picks, QList<int>{1});
    EXPECT_EQ(bar->selectedIndex(), 1);
    bar->setSelectedIndex(2);
    key(buttons[2], Qt::Key_Right);
    EXPECT_EQ(picks.size(), 1);
    key(buttons[2], Qt::Key_Left, Qt::ShiftModifier); // not ours: inherited handling
    EXPECT_EQ(picks.size(), 1);
    EXPECT_EQ(bar->selectedIndex(), 2);
}

TEST_F(BarFixture, AccessoryFormFollowsTheRoom)
{
    auto *full = new QPushButton(QStringLiteral("A wide accessory button"));
    auto *compact = new QPushButton(QStringLiteral("+"));
    std::unique_ptr<SettingsSubsectionBar> bar(makeBar(full, compact));
    // The exact limit for the full button: at this width it fits, and one point less brings in the
    // compact one.
    const int needed = bar->tabRow()->sizeHint().width() + full->sizeHint().width() + 56;

    bar->resize(needed, 60);
    // Qt holds back the resize event of a widget that has not been shown, so the layout is updated
    // by hand.
    bar->updateAccessoryLayout();
    EXPECT_EQ(bar->accessoryLayout(), SettingsSubsectionBar::AccessoryLayout::inline_);
    EXPECT_FALSE(full->isHidden());
    EXPECT_TRUE(compact->isHidden());

    bar->resize(needed - 1, 60);
    bar->updateAccessoryLayout();
    EXPECT_EQ(bar->accessoryLayout(), SettingsSubsectionBar::AccessoryLayout::compact);
    EXPECT_TRUE(full->isHidden());
    EXPECT_FALSE(compact->isHidden());

    bar->showsTrailingAccessory = false;
    bar->updateAccessoryLayout();
    EXPECT_EQ(bar->accessoryLayout(), SettingsSubsectionBar::AccessoryLayout::hidden);
    EXPECT_TRUE(full->isHidden());
    EXPECT_TRUE(compact->isHidden());

    // Without a compact form there is nothing to switch to, so the full button stays even in 50
    // points.
    auto *only = new QPushButton(QStringLiteral("A wide accessory button"));
    std::unique_ptr<SettingsSubsectionBar> single(makeBar(only));
    single->resize(50, 60);
    single->updateAccessoryLayout();
    EXPECT_EQ(single->accessoryLayout(), SettingsSubsectionBar::AccessoryLayout::inline_);
    EXPECT_FALSE(only->isHidden());

    std::unique_ptr<SettingsSubsectionBar> bare(makeBar());
    EXPECT_EQ(bare->accessoryLayout(), SettingsSubsectionBar::AccessoryLayout::hidden);
}

} // namespace

TEST(SymbolView, DrawsItsTemplateInThePaletteInForce)
{
    const QPalette original = QApplication::palette();
    SymbolView view(SettingsSymbols::icon(QStringLiteral("pause.circle.fill")), 28);
    // The darkest and the lightest opaque ink of what the view shows.
    auto ink = [&view] {
        const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // With these starting values a picture without opaque pixels gives 255 as darkest and 0 as
        // lightest, and so fails both checks below instead of passing unseen.
        int lightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) {
                    lightest = std::max(lightest, c.lightness());
                    darkest = std::min(darkest, c.lightness());
                }
        return std::pair(darkest, lightest);
    };

    QPalette light = original;
    light.setColor(QPalette::ButtonText, Qt::black);
    QApplication::setPalette(light);
    EXPECT_LT(ink().first, 40);
    QPalette dark = original;
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    EXPECT_GT(ink().second, 200) << "a palette switch shows at the next paint";
    // Left in place, the changed palette would colour the widgets of tests that run later in the
    // same process.
    QApplication::setPalette(original);
}
