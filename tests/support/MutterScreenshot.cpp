// Recorded as a screen cast: see MutterScreenshot.h.

#include "support/MutterScreenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>

#include <csignal>
#include <sys/prctl.h>

namespace WaylandTest {

namespace {

// Blocks for up to 10 seconds. An error or a timeout comes back as a message whose type is not
// ReplyMessage, so callers test the type before they read the arguments.
QDBusMessage call(QDBusConnection &bus, const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.ScreenCast"), path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 10000);
}

// The stream's PipeWire node, announced once the session has started.
class NodeWaiter : public QObject
{
    Q_OBJECT
public:
    uint node = 0;
    // Kept apart from `node`, so that no node number has to double as "not announced yet".
    bool announced = false;
public Q_SLOTS:
    void added(uint id)
    {
        node = id;
        announced = true;
    }
};

// One frame of a PipeWire node as a PNG, by gst-launch-1.0, which ends with
// the test (it is killed with it, and after a bounded wait).
QImage frameOf(uint node)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frame.png"));
    QProcess gst;
    // The test's own runtime folder is not mutter's, where PipeWire is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PIPEWIRE_REMOTE"), qEnvironmentVariable("NIMBRELLA_TEST_PIPEWIRE"));
    gst.setProcessEnvironment(environment);
    // Runs in the child between fork and exec. The death signal set there stays in force across
    // the exec, so it applies to gst-launch-1.0 itself.
    gst.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // No shell is involved: each "!" is an argument of its own and needs no quoting. With
    // num-buffers=1 the source ends the stream after one frame, which lets the process exit by
    // itself.
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("pipewiresrc"), QStringLiteral("path=%1").arg(node), QStringLiteral("always-copy=true"),
               QStringLiteral("num-buffers=1"), QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"),
               QStringLiteral("pngenc"), QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + file});
    // Also false when the program could not be started; either way the caller gets a null image.
    if (!gst.waitForFinished(20000)) {
        gst.kill();
        gst.waitForFinished(2000);
        return {};
    }
    if (gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0)
        return {};
    // The file is read here, while `dir` still exists: its destructor removes the folder. A file
    // that can't be read gives a null image, which stays null through the conversion.
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage shootMutterOutput(const QString &connector)
{
    // Qt hands back the existing connection when a name is reused, so each shot takes a fresh one.
    const QString name = QStringLiteral("mutter-screencast-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS"), name);
    QImage shot;
    // A lambda, so that its early returns still reach the disconnection below, with `shot` left
    // null.
    [&] {
        if (!bus.isConnected())
            return;
        const QString root = QStringLiteral("org.gnome.Mutter.ScreenCast");
        const QDBusMessage created = call(bus, QStringLiteral("/org/gnome/Mutter/ScreenCast"), root,
                                                            QStringLiteral("CreateSession"), {QVariantMap{}});
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
            return;
        const QString session = created.arguments().constFirst().value<QDBusObjectPath>().path();
        // No pointer in the picture: where the test left it is no part of it.
        const QDBusMessage recorded =
            call(bus, session, root + QStringLiteral(".Session"), QStringLiteral("RecordMonitor"),
                                   {connector, QVariantMap{{QStringLiteral("cursor-mode"), 0u}}});
        if (recorded.type() == QDBusMessage::ReplyMessage && !recorded.arguments().isEmpty()) {
            const QString stream = recorded.arguments().constFirst().value<QDBusObjectPath>().path();
            NodeWaiter waiter;
            // Connected before Start, as the node may be announced as soon as the session runs; a
            // signal sent earlier than the connection would be missed.
            bus.connect(root, stream, root + QStringLiteral(".Stream"), QStringLiteral("PipeWireStreamAdded"), &waiter,
                        SLOT(added(uint)));
            if (call(bus, session, root + QStringLiteral(".Session"), QStringLiteral("Start")).type() ==
                QDBusMessage::ReplyMessage) {
                QElapsedTimer waited;
                waited.start();
                // The slot runs only when events are processed on this thread. After 10 seconds
                // without an announcement the shot stays null.
                while (!waiter.announced && waited.elapsed() < 10000)
                    QEventLoop().processEvents(QEventLoop::AllEvents, 50);
                if (waiter.announced)
                    shot = frameOf(waiter.node);
            }
        }
        // Comes after frameOf, which needs the stream still running, and is reached too when
        // RecordMonitor or Start failed.
        call(bus, session, root + QStringLiteral(".Session"), QStringLiteral("Stop"));
    }();
    // Lets go of this reference first: the connection closes only once no QDBusConnection object
    // refers to it.
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
    return shot;
}

} // namespace WaylandTest

#include "MutterScreenshot.moc"
