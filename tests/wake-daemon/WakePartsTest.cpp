// The wire format both ends share, the daemon's admission of a peer, and the
// two real power schedules' own logic (the wake alarm on a file, the unit names).
#include "shared/NimboWakeReply.h"
#include "shared/NimboWakeServiceProtocol.h"
#include "support/TestSupport.h"
#include "wake-daemon/RtcPowerSchedule.h"
#include "wake-daemon/SystemdPowerSchedule.h"
#include "wake-daemon/WakeListener.h"
#include "wake-daemon/WakeSocketServer.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>
#include <unistd.h>

namespace Protocol = NimboWakeServiceProtocol;

TEST(WakeReply, NeedsBothKeysWithTheirTypes)
{
    const NimboWakeReply reply{{819936000.0, 819939600.5}, true};
    EXPECT_EQ(NimboWakeReply::decode(reply.encode()), reply);
    const QList<QByteArray> refused{
        "{\"registered\":[1]}",
        "{\"cleanupFailed\":false}",
        "{\"registered\":[\"1\"],\"cleanupFailed\":false}",
        "{\"registered\":[1],\"cleanupFailed\":0}",
        "[1]",
        "",
    };
    for (const QByteArray &body : refused)
        EXPECT_FALSE(NimboWakeReply::decode(body).has_value()) << body.constData();
}

TEST(WakeRequest, FrameCarriesSentAtAndTheBodyExactly)
{
    const double sentAt = 12345.678901234567;
    const double date = 819936000.0 + 1.0 / 3.0;
    const QByteArray body = Protocol::encodeDates({date});
    const auto request = Protocol::decodeRequest(Protocol::encodeRequest(body, sentAt));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->sentAt, sentAt);
    EXPECT_EQ(request->body, body);
    // A date read back is the same double that was sent.
    EXPECT_EQ(*Protocol::decodeDates(request->body)->begin(), date);

    for (const QByteArray &bad : {QByteArray("[1]"), QByteArray("\n[1]"), QByteArray("soon\n[1]"),
                                  QByteArray(40, '1') + "\n[1]"})
        EXPECT_FALSE(Protocol::decodeRequest(bad).has_value()) << bad.constData();
}

TEST(WakeAdmission, SystemAccountsAndKernelProcessesAreNotAdmitted)
{
    EXPECT_FALSE(WakeSocketServer::admits(999, 500, 1000));
    EXPECT_TRUE(WakeSocketServer::admits(1000, 2, 1000));
    EXPECT_FALSE(WakeSocketServer::admits(1000, 1, 1000));
    EXPECT_FALSE(WakeSocketServer::admits(1000, 0, 1000));
}

TEST(WakeAdmission, ThePeerMustRunTheLauncherOwnedByATrustedOwner)
{
    const QString self = QCoreApplication::applicationFilePath();
    const int pid = int(::getpid());
    EXPECT_TRUE(WakeSocketServer::runsLauncher(pid, self, {uint(::geteuid())}));
    // Another file, an owner that is not trusted, a process that does not exist.
    EXPECT_FALSE(WakeSocketServer::runsLauncher(pid, QStringLiteral("/bin/sh"), {0, uint(::geteuid())}));
    EXPECT_FALSE(WakeSocketServer::runsLauncher(pid, self, {uint(::geteuid()) + 1}));
    EXPECT_FALSE(WakeSocketServer::runsLauncher(999999999, self, {uint(::geteuid())}));
    // A copy anyone may write to is not trusted, even at the right path.
    const QString copy = TestSupport::scratchDirectory() + QStringLiteral("/launcher");
    ASSERT_TRUE(QFile::copy(self, copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOther);
    EXPECT_FALSE(WakeSocketServer::runsLauncher(pid, copy, {uint(::geteuid())}));
}

TEST(RtcPowerSchedule, ProgramsTheEarliestEventOfAllUsers)
{
    const QString alarm = TestSupport::scratchDirectory() + QStringLiteral("/wakealarm");
    const double now = 800000000.0;
    RtcPowerSchedule schedule(alarm, [now] { return now; });
    const auto programmed = [&] {
        QFile file(alarm);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    const QString a = WakeListener::userTag(1000), b = WakeListener::userTag(1001);
    ASSERT_TRUE(schedule.schedule(now + 600, a, QStringLiteral("wake")));
    ASSERT_TRUE(schedule.schedule(now + 300.7, b, QStringLiteral("wake")));
    EXPECT_EQ(programmed(), QByteArray::number(qint64(now + 300 + 978307200)));
    EXPECT_EQ(schedule.scheduledEvents()->size(), 2);
    ASSERT_TRUE(schedule.cancel(now + 300.7, b, QStringLiteral("wake")));
    EXPECT_EQ(programmed(), QByteArray::number(qint64(now + 600 + 978307200)));
    EXPECT_FALSE(schedule.cancel(now + 600, b, QStringLiteral("wake"))); // not that user's
    ASSERT_TRUE(schedule.cancel(now + 600, a, QStringLiteral("wake")));
    EXPECT_EQ(programmed(), QByteArray("0"));

    RtcPowerSchedule unwritable(QStringLiteral("/nonexistent/wakealarm"), [now] { return now; });
    EXPECT_FALSE(unwritable.schedule(now + 600, a, QStringLiteral("wake")));
    EXPECT_TRUE(unwritable.scheduledEvents()->isEmpty());
}

TEST(SystemdPowerSchedule, UnitNamesCarryTheTagAndTimeBack)
{
    const QString tag = WakeListener::userTag(1000);
    const double time = 819936000.0;
    const auto name = SystemdPowerSchedule::unitName(time, tag);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, QStringLiteral("local.prototype.nimbrella.Wakemond.1000-1798243200000.timer"));
    EXPECT_EQ(SystemdPowerSchedule::event(*name), (PowerSchedule::Event{tag, QStringLiteral("wake"), time}));
    EXPECT_FALSE(SystemdPowerSchedule::unitName(time, QStringLiteral("../../etc")).has_value());
    EXPECT_FALSE(SystemdPowerSchedule::unitName(time, QStringLiteral("local.prototype.nimbrella.Wakemond.1000;x")).has_value());
    EXPECT_FALSE(SystemdPowerSchedule::event(QStringLiteral("apt-daily.timer")).has_value());
    EXPECT_FALSE(SystemdPowerSchedule::event(QStringLiteral("local.prototype.nimbrella.Wakemond.x-1.timer")).has_value());
}
