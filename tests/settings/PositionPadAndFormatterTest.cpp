/*
 * Checks two settings controls: a pad that turns pointer and key input into a point with both
 * coordinates from 0 to 1, and a formatter that turns typed digits into whole numbers. A fixture
 * sends the pad synthetic events and collects what onChange reports, so a test can tell a move
 * from silence; input that leaves the point where it was must report nothing. The formatter is
 * called directly on tables of texts and expected results.
 */
#include "main/settings/NimboPositionPad.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsIntegerFormatter.h"
#include "main/shell/Localization.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>

namespace {

struct PadFixture : ::testing::Test
{
    PadFixture()
    {
        // The coordinates in the tests depend on this size: a point p lies at x = 20 + 168 * p.x
        // and y = 15 + 80 * p.y.
        pad.resize(208, 110); // active area: (20, 15) 168 × 80
        pad.onChange = [this](QPointF p) { changes << p; };
    }
    // sendEvent delivers the event before it returns, so a test can read changes straight
    // afterwards.
    void press(QPointF at)
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, pad.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pad, &event);
    }
    void drag(QPointF at)
    {
        // A move has no button of its own but lists the left one as held, the way Qt reports a
        // drag.
        QMouseEvent event(QEvent::MouseMove, at, pad.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pad, &event);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&pad, &event);
    }

    NimboPositionPad pad{QStringLiteral("eye"), QStringLiteral("pad")};
    // One entry for each report, in order; setPosition adds none.
    QList<QPointF> changes;
};

TEST_F(PadFixture, ClickAtCurrentPointIsSilentElsewhereMovesOnce)
{
    // (104 - 20) / 168 and (55 - 15) / 80 are both 0.5, the point where the pad starts.
    press({104, 55});
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(pad.position(), QPointF(0.5, 0.5));

    press({20 + 168 * 0.25, 15 + 80 * 0.75});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_NEAR(changes[0].x(), 0.25, 1e-9);
    EXPECT_NEAR(changes[0].y(), 0.75, 1e-9);
    EXPECT_EQ(pad.position(), changes[0]);
}

TEST_F(PadFixture, DragBeyondThePadPinsToTheNearestEdge)
{
    press({104, 55});
    // The axes are clamped apart: -300 gives 0 and 500 gives 1. The press at the centre was
    // silent, so this is the first report.
    drag({-300, 500});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last(), QPointF(0, 1));
    drag({900, -40});
    EXPECT_EQ(changes.last(), QPointF(1, 0));
    drag({950, -90}); // still pinned: no change, no report
    EXPECT_EQ(changes.size(), 2);
}

// y grows downwards, so Down raises it: with Shift, 0.5 + 0.1 = 0.6.
TEST_F(PadFixture, ArrowKeysStepByOneHundredthOrATenthWithShift)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QPointF expected;
    };
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, {0.51, 0.5}},
        {Qt::Key_Left, Qt::NoModifier, {0.49, 0.5}},
        {Qt::Key_Down, Qt::ShiftModifier, {0.5, 0.6}},
        {Qt::Key_Up, Qt::NoModifier, {0.5, 0.49}},
        {Qt::Key_Up, Qt::ControlModifier, {0.5, 0.49}}, // other modifiers keep the small step
    };
    for (const Case &c : cases) {
        // The steps would add up from case to case, so the point is put back to the middle each
        // time.
        pad.setPosition({0.5, 0.5});
        changes.clear();
        key(c.key, c.modifiers);
        ASSERT_EQ(changes.size(), 1) << c.key;
        EXPECT_NEAR(pad.position().x(), c.expected.x(), 1e-9) << c.key;
        EXPECT_NEAR(pad.position().y(), c.expected.y(), 1e-9) << c.key;
    }
}

TEST_F(PadFixture, PushingAgainstAnEdgeIsSilent)
{
    pad.setPosition({0, 1});
    // Both keys push past the corner, and the clamped result equals the point the pad already has.
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(pad.position(), QPointF(0, 1));
}

TEST_F(PadFixture, SetterStoresUnclampedAndSpeaksPercentages)
{
    // Pointer and key input is clamped, but the setter keeps 1.2 as it was given.
    pad.setPosition({1.2, 0});
    EXPECT_EQ(pad.position(), QPointF(1.2, 0));
    EXPECT_TRUE(changes.isEmpty());

    pad.setPosition({0.256, 1});
    // 25.6 is rounded to 26. The expected text goes through L as well, so the check holds in
    // whatever language is set.
    EXPECT_EQ(SettingsAccessibility::value(&pad), L(QStringLiteral("横向 %@，纵向 %@"), QStringLiteral("26%"), QStringLiteral("100%")));
    pad.setPosition({0.25, 1});
    EXPECT_EQ(SettingsAccessibility::value(&pad), L(QStringLiteral("横向 %@，纵向 %@"), QStringLiteral("25%"), QStringLiteral("100%")));
}

TEST(NimboPositionPad, PercentRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(NimboPositionPad::percent(0.5), QStringLiteral("50%"));
    // 0.125 is exact in binary, so 12.5 is a true half; rounding halves to even would give 12.
    EXPECT_EQ(NimboPositionPad::percent(0.125), QStringLiteral("13%"));
    EXPECT_EQ(NimboPositionPad::percent(1), QStringLiteral("100%"));
    EXPECT_EQ(NimboPositionPad::percent(0), QStringLiteral("0%"));
}

TEST(NimboPositionPad, AccessibilityActionsMoveAndFailOnceThePadIsGone)
{
    auto *pad = new NimboPositionPad(std::nullopt, QStringLiteral("pad"));
    // The list is kept beyond the pad's life. Its order is left, right, down, up, and the indexes
    // below rely on it.
    const auto actions = pad->accessibilityActions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0].name, L(QStringLiteral("向左移")));
    EXPECT_EQ(actions[1].name, L(QStringLiteral("向右移")));
    EXPECT_EQ(actions[2].name, L(QStringLiteral("向下移")));
    EXPECT_EQ(actions[3].name, L(QStringLiteral("向上移")));

    EXPECT_TRUE(actions[1].perform());
    EXPECT_TRUE(actions[2].perform());
    EXPECT_NEAR(pad->position().x(), 0.51, 1e-9);
    EXPECT_NEAR(pad->position().y(), 0.51, 1e-9);
    // The point, as a screen reader hears it after each move.
    EXPECT_EQ(pad->accessibleDescription(), L(QStringLiteral("横向 %@，纵向 %@"), {NimboPositionPad::percent(0.51), NimboPositionPad::percent(0.51)}));

    delete pad;
    // Each action has to notice that its pad is gone and return false without touching it.
    for (const auto &action : actions)
        EXPECT_FALSE(action.perform());
}

TEST(NimboPositionPad, UnknownSymbolGivesTheWhiteLetter)
{
    NimboPositionPad pad(QStringLiteral("no.such.symbol"), QStringLiteral("pad"));
    ASSERT_TRUE(pad.markerImage().has_value());
    EXPECT_EQ(*pad.markerImage(), makeTextIcon(12, QFont::Medium, QColor(Qt::white)));
    // No symbol at all falls back to the same letter as an unknown one.
    pad.setMarkerSymbol(std::nullopt);
    EXPECT_EQ(*pad.markerImage(), makeTextIcon(12, QFont::Medium, QColor(Qt::white)));
    // A letter drawn in a given colour is a plain image; without a colour it is a template.
    EXPECT_FALSE(isTemplateImage(*pad.markerImage()));
    EXPECT_TRUE(isTemplateImage(makeTextIcon(12, QFont::Medium)));
}

TEST(NimboPositionPad, TinyPadIgnoresThePointer)
{
    NimboPositionPad pad(std::nullopt, QStringLiteral("pad"));
    // A width of 40 less 20 at each side leaves no active area, so x could not be turned into a
    // fraction without dividing by zero.
    pad.setFixedSize(40, 110);
    int calls = 0;
    pad.onChange = [&](QPointF) { ++calls; };
    pad.track({0, 0});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pad.position(), QPointF(0.5, 0.5));
}

TEST(SettingsIntegerFormatter, TypingAcceptsOnlyDecimalDigitsOfAnyScript)
{
    // The empty text counts as valid, so a field can be cleared while typing. The case after "-5"
    // is the minus sign U+2212 followed by a 5.
    const std::pair<QString, bool> cases[] = {
        {QString(), true},
        {QStringLiteral("0"), true},
        {QStringLiteral("0123"), true},
        {QStringLiteral("１２"), true},                 // full-width
        {QString::fromUtf8("\u0663\u0664"), true},      // Arabic-Indic
        {QString::fromUcs4(U"\U0001D7CF"), true},       // mathematical bold one, outside the BMP
        {QStringLiteral("12a"), false},
        {QStringLiteral("-5"), false},
        {QStringLiteral("\u22125"), false},
        {QStringLiteral("1.5"), false},
        {QStringLiteral(" 1"), false},
        {QStringLiteral("Ⅻ"), false},                  // a number, but not a decimal digit
    };
    SettingsIntegerFormatter formatter;
    for (const auto &[text, valid] : cases) {
        EXPECT_EQ(SettingsIntegerFormatter::isPartialStringValid(text), valid) << text.toStdString();
        // validate takes its arguments by non-const reference, so it gets a copy of the constant
        // text.
        QString copy = text;
        int pos = 0;
        EXPECT_EQ(formatter.validate(copy, pos) == QValidator::Acceptable, valid) << text.toStdString();
    }
}

TEST(SettingsIntegerFormatter, TextBecomesAWholeNumber)
{
    // Leading zeros drop out. Twenty nines exceed the 19 digits of the largest qint64 and end at
    // that maximum, while one below it stays exact. Empty text succeeds but gives no number.
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {QStringLiteral("0123"), 123},
        {QStringLiteral("１２"), 12},
        {QString::fromUtf8("\u0663\u0664"), 34},
        {QString(20, QLatin1Char('9')), std::numeric_limits<qint64>::max()},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("9223372036854775806"), 9223372036854775806LL},
        {QString(), std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        // No case expects -1, so a call that leaves the object alone is noticed.
        std::optional<qint64> object = -1;
        EXPECT_TRUE(SettingsIntegerFormatter::getObjectValue(object, text)) << text.toStdString();
        EXPECT_EQ(object, expected) << text.toStdString();
    }

    std::optional<qint64> untouched = 7;
    // Refused text returns false and leaves the old value in place.
    EXPECT_FALSE(SettingsIntegerFormatter::getObjectValue(untouched, QStringLiteral("12a")));
    EXPECT_EQ(untouched, 7);
}

TEST(SettingsIntegerFormatter, OnlyNumbersHaveAText)
{
    EXPECT_EQ(SettingsIntegerFormatter::stringFor(QVariant(42)), QStringLiteral("42"));
    EXPECT_EQ(SettingsIntegerFormatter::stringFor(QVariant(qint64(-3))), QStringLiteral("-3"));
    // The variant's type decides: a string of digits is not a number here, although QVariant could
    // convert it.
    EXPECT_EQ(SettingsIntegerFormatter::stringFor(QVariant(QStringLiteral("42"))), std::nullopt);
    EXPECT_EQ(SettingsIntegerFormatter::stringFor(QVariant()), std::nullopt);
}

} // namespace
