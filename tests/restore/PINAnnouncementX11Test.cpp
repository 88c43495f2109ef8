// What a screen reader hears from the PIN challenge, read on the session's
// accessibility bus: a wrong PIN with the tries left, and a cooldown with
// its time, each spoken as an alert as it happens. Run by
// tests/support/run-on-xvfb.sh with the program's accessibility on;
// skipped without X11 or the bus.
#include "support/AccessibilityBus.h"
#include "support/TestSupport.h"

#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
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

} // namespace

TEST(PINAnnouncementsOnX11, AWrongPINAndACooldownAreSpokenAsAlerts)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    AccessibilityBus bus;
    if (!bus.open())
        GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
    // Until the program hears that someone listens, it sends nothing.
    QWidget probeWindow;
    auto *probe = new ScreenReaderAlert(&probeWindow);
    probeWindow.show();
    QElapsedTimer sinceProbe;
    ASSERT_TRUE(waitFor([&] {
        if (!sinceProbe.isValid() || sinceProbe.elapsed() > 500) {
            probe->say(QStringLiteral("probe"));
            sinceProbe.start();
        }
        return bus.alertsSpoken().contains(QStringLiteral("probe"));
    })) << "the program's objects reach the bus";
    probeWindow.hide();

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
    const qsizetype before = bus.alertsSpoken().size();

    type(challenge.field(), QStringLiteral("0000"));
    const QString wrong = L("PIN 不正确。还可尝试 %@ 次。", {QStringLiteral("4")});
    EXPECT_TRUE(waitFor([&] { return bus.alertsSpoken().mid(before).contains(wrong); }))
        << bus.alertsSpoken().join(QStringLiteral(" | ")).toStdString();

    type(challenge.field(), QStringLiteral("0000"));
    const QString cooling = L("尝试次数已达上限，请在 %@ 后重试。", {QStringLiteral("1:05")});
    EXPECT_TRUE(waitFor([&] { return bus.alertsSpoken().mid(before).contains(cooling); }))
        << bus.alertsSpoken().join(QStringLiteral(" | ")).toStdString();
    // The countdown's ticks are not spoken: once at its start.
    clock.advance(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(bus.alertsSpoken().mid(before).count(cooling), 1);
    EXPECT_EQ(challenge.hintText(), L("尝试次数已达上限，请在 %@ 后重试。", {QStringLiteral("1:02")}));

    // The time's digits are all one width, so the line does not jump as it counts.
    const QFontMetrics digits(NimboPINChallengeView::countdownFont());
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(digits.horizontalAdvance(QLatin1Char(digit)), digits.horizontalAdvance(QLatin1Char('0'))) << digit;
    EXPECT_TRUE(challenge.hint()->text().contains(QFontInfo(NimboPINChallengeView::countdownFont()).family()));
}
