#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// What a notification shows and carries.
struct NotificationContent
{
    QString title;
    QString body;
    bool sound = true;
    QVariantMap userInfo;
    // (action key, visible label) pairs; empty for plain notifications.
    QList<QPair<QString, QString>> actions;
};

// A notification to show now (no trigger) or at a moment (a non-repeating
// calendar trigger, kept as the UTC instant its components describe).
struct NotificationRequest
{
    QString identifier;
    NotificationContent content;
    std::optional<QDateTime> trigger;
};

enum class NotificationAuthorizationStatus { notDetermined = 0, denied = 1, authorized = 2, provisional = 3, ephemeral = 4 };

// How a notification arriving while the program runs is shown.
struct NotificationPresentation
{
    bool banner = false;
    bool list = false;
    bool sound = false;
    bool isNone() const { return !banner && !list && !sound; }
    static NotificationPresentation none() { return {}; }
    bool operator==(const NotificationPresentation &) const = default;
};

// The desktop's notification service: pending dated requests kept and fired
// by the program itself, removal by identifier, and a presentation delegate
// asked for each request as it falls due.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~NotificationCenter() override = default;

    virtual NotificationAuthorizationStatus authorizationStatus() const = 0;
    // Asks for permission (options: alert 4, sound 2, badge 1); true when granted.
    virtual bool requestAuthorization(int options) = 0;
    virtual QList<NotificationRequest> pendingRequests() const = 0;

    // Answered once: an empty text when the request was taken, else the reason.
    using AddCompletion = std::function<void(const QString &error)>;
    // Adds or replaces (same identifier) a request. A dated request is kept by
    // the program, so it is answered before add returns; an immediate one is
    // answered when the service has taken or refused it. A refusal found at
    // once (no service) is answered before add returns as well.
    virtual void add(const NotificationRequest &request, AddCompletion completion = {}) = 0;
    virtual void removePending(const QStringList &identifiers) = 0;
    // Whether the desktop has a notification settings page openSettings opens.
    virtual bool hasSettings() const { return false; }
    // Opens the desktop's notification settings, when it has such a page.
    virtual bool openSettings() { return false; }

    // Decides how a request that falls due (or is added without trigger) is
    // shown; without a delegate every request is shown with banner, list and sound.
    using PresentationDelegate = std::function<NotificationPresentation(const NotificationRequest &)>;
    void setDelegate(PresentationDelegate delegate) { m_delegate = std::move(delegate); }

signals:
    // authorizationStatus() may answer differently now (the service came or went).
    void authorizationChanged();
    // The user picked an action (the default action is "default").
    void actionInvoked(const QString &identifier, const QString &actionKey);
    void notificationClosed(const QString &identifier);

protected:
    NotificationPresentation presentationFor(const NotificationRequest &request) const
    {
        return m_delegate ? m_delegate(request) : NotificationPresentation{true, true, true};
    }

private:
    PresentationDelegate m_delegate;
};
