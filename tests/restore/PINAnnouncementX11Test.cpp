// What a screen reader hears from the PIN challenge and from Set PIN, read on
// the session's accessibility bus: a wrong PIN with the tries left, a
// cooldown with its time and two PINs that differ, each announced as it
// happens and kept as the field's description. Run by
// tests/support/run-on-xvfb.sh with the program's accessibility on;
// skipped without X11 or the bus.
#include "support/AccessibilityBus.h"
#include "support/TestSupport.h"

#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
#include "main/restore/NimboPINSetupSheet.h"
#include "main/restore/ScreenReaderAlert.h"
#include "main/shell/Localization.h"
#include "platform/fake/FakeClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace NimboRestorePIN;

// Waits, with the event loop running (the program answering the bus is this one).
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

void type(NimboPINField *field, const QString &digits)
{
    for (const QChar digit : digits)
        QTest::keyClick(field, digit.toLatin1());
}

// Until the program hears that someone listens, it sends nothing.
bool reachesTheBus(AccessibilityBus &bus)
{
    QWidget probeWindow;
    auto *probe = new ScreenReaderAlert(&probeWindow);
    probeWindow.show();
    QElapsedTimer sinceProbe;
    const bool reached = waitFor([&] {
        if (!sinceProbe.isValid() || sinceProbe.elapsed() > 500) {
            probe->say(QStringLiteral("probe"));
            sinceProbe.start();
        }
        return bus.announcements().contains(QStringLiteral("probe"));
    });
    probeWindow.hide();
    return reached;
}

// The field's description as the bus gives it.
QString describedOnTheBus(AccessibilityBus &bus, const QString &fieldName)
{
    const QString service = bus.serviceOf(QCoreApplication::applicationPid());
    for (const SpiNode &node : bus.tree(service))
        if (node.showing && node.name == fieldName && node.role != QLatin1String("label"))
            return bus.description(node.reference);
    return QStringLiteral("(no field called %1)").arg(fieldName);
}

class PINAnnouncementsOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        if (!bus.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        ASSERT_TRUE(reachesTheBus(bus)) << "the program's objects reach the bus";
    }

    AccessibilityBus bus;
};

} // namespace

TEST_F(PINAnnouncementsOnX11, AWrongPINAndACooldownAreAnnounced)
{

    FakeClock clock;
    int calls = 0;
    auto verify = [&](const QString &) {
        ++calls;
        return calls == 1 ? Result::rejected(4) : Result::coolingDown(Deadline{Moment::now(clock).wallTime + 65, std::nullopt});
    };
    NimboPINChallengeView challenge(clock, 4, false, std::nullopt, verify, [](bool) {});
    challenge.show();
    challenge.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&challenge));
    const qsizetype before = bus.announcements().size();

    type(challenge.field(), QStringLiteral("0000"));
    const QString wrong = L("PIN 不正确。还可尝试 %@ 次。", {QStringLiteral("4")});
    EXPECT_TRUE(waitFor([&] { return bus.announcements().mid(before).contains(wrong); }))
        << bus.announcements().join(QStringLiteral(" | ")).toStdString();
    // Back on the field, a screen reader says why it is empty again.
    EXPECT_EQ(describedOnTheBus(bus, L("Nimbrella PIN")), wrong);

    type(challenge.field(), QStringLiteral("0000"));
    const QString cooling = L("尝试次数已达上限，请在 %@ 后重试。", {QStringLiteral("1:05")});
    EXPECT_TRUE(waitFor([&] { return bus.announcements().mid(before).contains(cooling); }))
        << bus.announcements().join(QStringLiteral(" | ")).toStdString();
    // The countdown's ticks are not spoken: once at its start.
    clock.advance(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(bus.announcements().mid(before).count(cooling), 1);
    EXPECT_EQ(challenge.hintText(), L("尝试次数已达上限，请在 %@ 后重试。", {QStringLiteral("1:02")}));

    // The time's digits are all one width, so the line does not jump as it counts.
    const QFontMetrics digits(NimboPINChallengeView::countdownFont());
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(digits.horizontalAdvance(QLatin1Char(digit)), digits.horizontalAdvance(QLatin1Char('0'))) << digit;
    EXPECT_TRUE(challenge.hint()->text().contains(QFontInfo(NimboPINChallengeView::countdownFont()).family()));
}

TEST_F(PINAnnouncementsOnX11, SetPINAnnouncesPINsThatDiffer)
{

    NimboPINSetupSheet sheet(4, false, [](const QString &, int) { return true; });
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    const qsizetype before = bus.announcements().size();
    const QString mismatch = L("两次输入的 PIN 不一致。");
    type(sheet.entry(), QStringLiteral("1234"));
    type(sheet.confirmation(), QStringLiteral("123"));
    QTest::qWait(300);
    EXPECT_FALSE(bus.announcements().mid(before).contains(mismatch)) << "said before the second PIN is whole";
    type(sheet.confirmation(), QStringLiteral("5"));
    EXPECT_TRUE(waitFor([&] { return bus.announcements().mid(before).contains(mismatch); }))
        << bus.announcements().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(describedOnTheBus(bus, L("再次输入 PIN")), mismatch);
    // Typed again to match, the mismatch is over. (Keys reach the field once
    // the event loop runs: the bus's reply ran it nested.)
    QTest::keyClick(sheet.confirmation(), Qt::Key_Backspace);
    type(sheet.confirmation(), QStringLiteral("4"));
    EXPECT_TRUE(waitFor([&] { return sheet.saveButton()->isEnabled(); })) << sheet.confirmation()->pin().size();
    EXPECT_NE(describedOnTheBus(bus, L("再次输入 PIN")), mismatch);
    EXPECT_EQ(bus.announcements().mid(before).count(mismatch), 1);
}
