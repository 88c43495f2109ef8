/*
 * Asks the desktop portal for an interactive screenshot and passes the outcome to a callback. Each
 * call gets its own heap object, which subscribes to the portal's answer, sends the request over
 * D-Bus and returns to the event loop. Answers and errors both end in finish(), which
 * unsubscribes, runs the callback and schedules the object's deletion.
 */
#include "platform/linux/PortalScreenshot.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

const QString kScreenshotPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kScreenshotPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kScreenshotRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kScreenshotResponse = QStringLiteral("Response");

} // namespace

void PortalScreenshot::request(QObject *context, Done done)
{
    (new PortalScreenshotRequest(m_bus, context, std::move(done)))->start();
}

PortalScreenshotRequest::PortalScreenshotRequest(const QDBusConnection &bus, QObject *context, ScreenshotPortal::Done done)
    : m_bus(bus), m_context(context), m_done(std::move(done))
{
}

void PortalScreenshotRequest::start()
{
    if (!m_bus.isConnected()) {
        // Never before the caller's request returns.
        QTimer::singleShot(0, this, [this] { finish(ScreenshotPortal::Outcome::unavailable); });
        return;
    }
    // The request's path follows from our bus name and the token, so the
    // answer is listened for before the call can produce it.
    const QString token = QStringLiteral("nimbrella") + QUuid::createUuid().toString(QUuid::Id128);
    // The portal takes the unique bus name without its colon and with underscores for dots:
    // ":1.42" becomes "1_42", so the path ends in "/request/1_42/" and the token.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listen(QStringLiteral("%1/request/%2/%3").arg(kScreenshotPortalPath, sender, token));
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenshotPortal, kScreenshotPortalPath, kScreenshotInterface,
                                                       QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), true}};
    // The reply brings just the request's path; the picture comes later through response(). As a
    // child of this object the watcher goes with it, so its handler cannot run on a deleted
    // request.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            // No portal, or one without Screenshot.
            finish(ScreenshotPortal::Outcome::unavailable);
            return;
        }
        // Older portals choose the request's path themselves.
        if (!m_request.isEmpty() && reply.value().path() != m_request)
            listen(reply.value().path());
    });
}

void PortalScreenshotRequest::response(uint code, const QVariantMap &results)
{
    // 0 success, 1 declined by the user, 2 anything else.
    if (code == 1) {
        finish(ScreenshotPortal::Outcome::cancelled);
        return;
    }
    // Without a "uri" the address is empty and no local file, so a success code alone still ends
    // as failed.
    const QUrl address(results.value(QStringLiteral("uri")).toString());
    if (code != 0 || !address.isLocalFile()) {
        finish(ScreenshotPortal::Outcome::failed);
        return;
    }
    // A file that is missing, over the limit or not decodable leaves the picture null.
    const QFileInfo file(address.toLocalFile());
    QImage picture;
    if (file.isFile() && file.size() <= PortalScreenshot::kMaximumPictureBytes)
        picture = QImageReader(file.filePath()).read();
    if (picture.isNull())
        finish(ScreenshotPortal::Outcome::failed);
    else
        finish(ScreenshotPortal::Outcome::picture, picture);
}

void PortalScreenshotRequest::listen(const QString &request)
{
    // Unsubscribing needs the old path, so it comes before m_request changes.
    if (!m_request.isEmpty())
        m_bus.disconnect(kScreenshotPortal, m_request, kScreenshotRequest, kScreenshotResponse, this,
                         SLOT(response(uint, QVariantMap)));
    m_request = request;
    m_bus.connect(kScreenshotPortal, m_request, kScreenshotRequest, kScreenshotResponse, this,
                  SLOT(response(uint, QVariantMap)));
}

void PortalScreenshotRequest::finish(ScreenshotPortal::Outcome outcome, const QImage &picture)
{
    if (!m_request.isEmpty())
        m_bus.disconnect(kScreenshotPortal, m_request, kScreenshotRequest, kScreenshotResponse, this,
                         SLOT(response(uint, QVariantMap)));
    // The empty path also keeps a method reply that arrives after the answer from listening again.
    m_request.clear();
    // With the member emptied first, a second finish() finds no callback to run. A callback whose
    // context was destroyed is dropped.
    const ScreenshotPortal::Done done = std::exchange(m_done, nullptr);
    if (done && m_context)
        done({outcome, picture});
    // Deferred because finish() runs inside this object's own slot or handlers.
    deleteLater();
}
