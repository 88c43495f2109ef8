// The desktop's screenshot through a stand-in portal on the session bus (run
// under dbus-run-session; skipped without a session bus).
#include "platform/linux/PortalScreenshot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kStandInPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kStandInPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's Screenshot as the desktops answer it: the reply names the
// request object, whose Response signal carries the picture's address.
class StandInScreenshotPortal : public QDBusVirtualObject
{
public:
    // Tests expect 0 to yield the picture, 1 a cancel and 2 a failure. The address is sent along
    // with any code, so the client has to go by the code.
    uint responseCode = 0;
    QString pictureUri;
    bool offersScreenshot = true;
    // Answers on a request path of its own choosing, as older portals do.
    bool ignoresToken = false;
    // Options of the latest call that was not turned away, kept for a test to look at after ask()
    // has returned.
    QVariantMap lastOptions;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Screenshot"))
            return false;
        if (!offersScreenshot) {
            // Answers as a desktop without the Screenshot interface would. The error is a reply
            // already sent, hence true; on false QtDBus would send one of its own.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("No such interface")));
            return true;
        }
        // The first argument is the parent window; the options come second.
        lastOptions = qdbus_cast<QVariantMap>(message.arguments().value(1));
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // With ignoresToken set, caller 1_42 gets a path ending in request/1_42/chosen. The client
        // can't work that out from its token and has to take the path from the reply.
        const QString token = ignoresToken ? QStringLiteral("chosen") : lastOptions.value(QStringLiteral("handle_token")).toString();
        const QString path = kStandInPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        // Built now and captured by value below, since the message reference is good only during
        // this call.
        QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << responseCode << QVariantMap{{QStringLiteral("uri"), pictureUri}};
        // Well after the reply, as the desktop's dialog answers once the user chose.
        QTimer::singleShot(300, qApp, [connection, response] { QDBusConnection(connection).send(response); });
        return true;
    }
};

class PortalScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-screenshot-portal")));
        ASSERT_TRUE(serviceBus->registerVirtualObject(kStandInPortalPath, &portal, QDBusConnection::SubPath));
        ASSERT_TRUE(QTest::qWaitFor([this] { return serviceBus->registerService(kStandInPortal); }, 20000));
        // A known size and a single colour let the test recognise the picture, and PNG keeps the
        // colour exactly.
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("shot.png"))));
        portal.pictureUri = QUrl::fromLocalFile(folder.filePath(QStringLiteral("shot.png"))).toString();
    }
    void TearDown() override
    {
        if (serviceBus) {
            serviceBus->unregisterService(kStandInPortal);
            serviceBus->unregisterObject(kStandInPortalPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-screenshot-portal"));
        }
    }

    // Makes one request and runs the event loop until it is answered. The result is empty if
    // nothing came within ten seconds, so callers check that before they read it.
    std::optional<ScreenshotPortal::Result> ask()
    {
        // The PortalScreenshot below is a temporary that ends with its statement, so the pending
        // request must not depend on it. Owner sets how long an answer is wanted.
        QObject owner;
        std::optional<ScreenshotPortal::Result> answer;
        PortalScreenshot(QDBusConnection::sessionBus()).request(&owner, [&answer](const auto &result) {
            answer = result;
        });
        // Holds for a missing portal too: even that outcome has to arrive through the event loop,
        // after request has returned.
        EXPECT_FALSE(answer) << "never answered inside request";
        QTest::qWaitFor([&] { return answer.has_value(); }, 10000);
        return answer;
    }

    // Holds shot.png and is removed with the fixture, so the file is there for the whole test.
    QTemporaryDir folder;
    StandInScreenshotPortal portal;
    std::unique_ptr<QDBusConnection> serviceBus;
};

} // namespace

TEST_F(PortalScreenshotTest, TheAgreedPictureArrivesAndTheUsersRefusalIsACancel)
{
    std::optional<ScreenshotPortal::Result> answer = ask();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, ScreenshotPortal::Outcome::picture);
    EXPECT_EQ(answer->picture.size(), QSize(320, 200));
    EXPECT_EQ(answer->picture.pixelColor(10, 10), QColor(200, 30, 30));
    EXPECT_EQ(portal.lastOptions.value(QStringLiteral("interactive")), QVariant(true)) << "the user chooses what to share";

    portal.ignoresToken = true;
    answer = ask();
    ASSERT_TRUE(answer) << "an answer on a request path the portal chose";
    EXPECT_EQ(answer->outcome, ScreenshotPortal::Outcome::picture);

    // Back to the token's path, so that only the response code differs from the first request.
    portal.ignoresToken = false;
    portal.responseCode = 1;
    answer = ask();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, ScreenshotPortal::Outcome::cancelled);
}

TEST_F(PortalScreenshotTest, NoPortalOrNoPictureIsReportedAsSuch)
{
    // portal.pictureUri is read here, before the loop overwrites it, so the first two cases carry
    // a good address and fail only through the missing interface or the code. The other three are
    // agreed to, but name a web address, a missing file and a folder.
    const struct
    {
        bool offers;
        uint code;
        QString uri;
        ScreenshotPortal::Outcome outcome;
    } cases[] = {
        {false, 0, portal.pictureUri, ScreenshotPortal::Outcome::unavailable},
        {true, 2, portal.pictureUri, ScreenshotPortal::Outcome::failed},
        {true, 0, QStringLiteral("https://example.invalid/shot.png"), ScreenshotPortal::Outcome::failed},
        {true, 0, QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.png"))).toString(),
         ScreenshotPortal::Outcome::failed},
        {true, 0, QUrl::fromLocalFile(folder.path()).toString(), ScreenshotPortal::Outcome::failed},
    };
    // Each case sets all three switches, so nothing carries over from the one before.
    for (const auto &c : cases) {
        portal.offersScreenshot = c.offers;
        portal.responseCode = c.code;
        portal.pictureUri = c.uri;
        const std::optional<ScreenshotPortal::Result> answer = ask();
        ASSERT_TRUE(answer) << qPrintable(c.uri);
        EXPECT_EQ(answer->outcome, c.outcome) << qPrintable(c.uri);
        EXPECT_TRUE(answer->picture.isNull());
    }
}

TEST_F(PortalScreenshotTest, NothingIsAnsweredOnceItsOwnerIsGone)
{
    // Declared outside the block because the callback writes to it by reference, and a late call
    // would come after the block has ended.
    bool answered = false;
    {
        QObject owner;
        // The block ends without a turn of the event loop here, so owner goes while the answer is
        // still outstanding.
        PortalScreenshot(QDBusConnection::sessionBus()).request(&owner, [&answered](const auto &) { answered = true; });
    }
    QTest::qWait(300);
    EXPECT_FALSE(answered);
}
