/*
 * Checks the current user's password on a pool thread and hands the result back on the
 * application's thread. The user name is looked up once, at construction. authenticate() moves the
 * password into a task that runs check(), wipes its copy and queues the reply.
 */
#include "platform/linux/PamOwnerAuthentication.h"

#include "platform/ProgramModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <pwd.h>
#include <unistd.h>

namespace {

QString currentUser()
{
    if (const passwd *entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return {};
}

} // namespace

PamOwnerAuthentication::PamOwnerAuthentication(QString service, QObject *parent)
    : OwnerAuthentication(parent), m_service(std::move(service)), m_user(currentUser())
{
}

bool PamOwnerAuthentication::canAuthenticate(QString *reason) const
{
    if (m_user.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the current user has no name");
        return false;
    }
    return true;
}

OwnerAuthentication::Result PamOwnerAuthentication::check(const QString &service, const QString &user, const QByteArray &password)
{
    // A password with a zero byte cannot be a login password.
    if (password.contains('\0'))
        return Result::refused;
    using Check = int (*)(const char *service, const char *user, const char *password);
    // Resolved once, by the first check on whichever thread. A failed lookup is kept too, so later
    // checks keep answering unavailable.
    static const auto pamCheck = reinterpret_cast<Check>(ProgramModule::resolve(NIMBRELLA_PAM_MODULE, "nimbrella_pam_check"));
    if (!pamCheck)
        return Result::unavailable;
    const QByteArray name = user.toLocal8Bit(), serviceName = service.toLocal8Bit();
    QByteArray terminated = password;
    terminated.append('\0');
    const auto result = Result(pamCheck(serviceName.constData(), name.constData(), terminated.constData()));
    // append() gave this copy its own buffer, so wiping it leaves the caller's bytes for the
    // caller to wipe.
    OwnerAuthentication::wipe(terminated);
    return result;
}

void PamOwnerAuthentication::authenticate(QByteArray &&password, std::function<void(Result)> reply)
{
    QPointer<PamOwnerAuthentication> self(this);
    QByteArray secret = std::move(password);
    // The caller's array is left definitely empty, whatever the move did.
    password = QByteArray();
    const QString service = m_service, user = m_user;
    QThreadPool::globalInstance()->start([self, service, user, secret = std::move(secret), reply = std::move(reply)]() mutable {
        const Result result = user.isEmpty() ? Result::unavailable : check(service, user, secret);
        OwnerAuthentication::wipe(secret);
        // Posted to the application object because this one may be gone by then; in that case the
        // reply is dropped.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, result, reply = std::move(reply)] {
            if (self && reply)
                reply(result);
        }, Qt::QueuedConnection);
    });
}
