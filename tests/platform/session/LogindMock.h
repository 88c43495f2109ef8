#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <utility>

// A private message bus carrying python3-dbusmock's logind, so that tests
// can run side by side without sharing a bus name.
class LogindMock
{
public:
    static constexpr const char *kSessionPath = "/org/freedesktop/login1/session/c1";
    static inline const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");

    LogindMock();
    ~LogindMock();

    // Empty when it runs; otherwise why it could not be started (the test
    // skips).
    QString start();

    // The connection the code under test uses.
    QDBusConnection bus() const;
    // Another client on the same bus: one that is not logind.
    QDBusConnection otherClient();

    // Adds session "c1" of this user on seat0.
    bool addSession(bool active);
    bool addMethod(const QString &path, const QString &interface, const QString &name,
                   const QString &inSignature, const QString &outSignature, const QString &code);
    bool emitSignal(const QString &path, const QString &interface, const QString &name,
                    const QString &signature, const QVariantList &arguments);
    bool updateSessionProperties(const QVariantMap &properties);
    // "what" of each inhibitor logind holds.
    QStringList inhibitors();
    bool stopLogind();
    // A new logind process (a new owner of the name) with an empty state.
    QString restartLogind();

    // Another mocked service on the same bus: a python3-dbusmock template
    // (`arguments` e.g. {"--template", "upower", "-p", "{...}"}) or a bare
    // object ({name, path, interface}). Empty when it runs.
    QString startService(const QString &name, const QStringList &arguments);
    void stopService(const QString &name);
    // The system manager's name, object and interface, and a bare stand-in
    // of it on the bus (methods added by the test). Empty when it runs.
    static inline const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
    static inline const QString kSystemdPath = QStringLiteral("/org/freedesktop/systemd1");
    static inline const QString kSystemdManager = QStringLiteral("org.freedesktop.systemd1.Manager");
    QString startSystemd() { return startService(kSystemd, {kSystemd, kSystemdPath, kSystemdManager}); }
    // A method of the org.freedesktop.DBus.Mock interface of a service's object.
    bool mockCall(const QString &service, const QString &path, const QString &method, const QVariantList &arguments);
    // The methods called on a mocked object so far, in order, with their arguments.
    QList<std::pair<QString, QVariantList>> calls(const QString &service, const QString &path);

private:
    QString startLogind();
    bool mockCall(const QString &path, const QString &method, const QVariantList &arguments);

    QProcess m_daemon;
    QProcess m_logind;
    std::map<QString, std::unique_ptr<QProcess>> m_services;
    QString m_address;
    QString m_busName;
    QString m_otherName;
};

// Spins the event loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
// Spins the event loop for a while (to show that something does NOT happen).
void spin(int ms);
