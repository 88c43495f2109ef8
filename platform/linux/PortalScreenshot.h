#pragma once

#include "platform/ScreenshotPortal.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

// The desktop portal's Screenshot, in its interactive form: the desktop lets
// the user choose what to share and asks for consent, then hands over a file.
class PortalScreenshot : public ScreenshotPortal
{
public:
    explicit PortalScreenshot(const QDBusConnection &bus) : m_bus(bus) {}

    void request(QObject *context, Done done) override;

    // Larger picture files are refused unread: a whole desktop is far smaller.
    static constexpr qint64 kMaximumPictureBytes = 256 * 1024 * 1024;

private:
    QDBusConnection m_bus;
};

// One request in flight: it listens for the portal's answer on its request
// object and deletes itself once `done` ran.
class PortalScreenshotRequest : public QObject
{
    Q_OBJECT
public:
    PortalScreenshotRequest(const QDBusConnection &bus, QObject *context, ScreenshotPortal::Done done);
    void start();

private slots:
    void response(uint code, const QVariantMap &results);

private:
    void listen(const QString &request);
    void finish(ScreenshotPortal::Outcome outcome, const QImage &picture = {});

    QDBusConnection m_bus;
    QPointer<QObject> m_context;
    ScreenshotPortal::Done m_done;
    QString m_request;
};
