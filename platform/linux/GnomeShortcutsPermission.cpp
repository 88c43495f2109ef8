#include "platform/linux/GnomeShortcutsPermission.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QStringList>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString kPath = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");
const QString kInterface = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
// Where GNOME Shell keeps it.
const QString kTable = QStringLiteral("gnome");
const QString kId = QStringLiteral("shortcuts-inhibitor");

} // namespace

GnomeShortcutsPermission::GnomeShortcutsPermission(QString appId, QObject *parent)
    : QObject(parent), m_appId(std::move(appId))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // An answer given while the program runs (the first protected rest's
    // question, or GNOME's settings) is stored there too.
    bus.connect(kService, kPath, kInterface, QStringLiteral("Changed"), this, SLOT(storeChanged(QDBusMessage)));
    lookUp();
}

GnomeShortcutsPermission::Answer GnomeShortcutsPermission::answerIn(const QDBusMessage &reply, const QString &appId)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return Answer::none;
    const QMap<QString, QStringList> permissions = qdbus_cast<QMap<QString, QStringList>>(reply.arguments().constFirst());
    const QStringList answer = permissions.value(appId);
    // GNOME Shell reads the first entry alone, and anything but its grant as a refusal.
    if (answer.isEmpty())
        return Answer::none;
    return answer.constFirst() == QLatin1String("GRANTED") ? Answer::allowed : Answer::denied;
}

void GnomeShortcutsPermission::storeChanged(const QDBusMessage &signal)
{
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() >= 2 && arguments.at(0).toString() == kTable && arguments.at(1).toString() == kId)
        lookUp();
}

void GnomeShortcutsPermission::lookUp()
{
    // One question at a time; a change meanwhile asks once more after it.
    if (m_pending) {
        m_again = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Lookup"));
    call.setArguments({kTable, kId});
    m_pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        m_pending = nullptr;
        // No table yet (nothing ever asked) is no answer.
        setAnswer(answerIn(watcher->reply(), m_appId));
        if (std::exchange(m_again, false))
            lookUp();
    });
}

void GnomeShortcutsPermission::setAnswer(Answer answer)
{
    if (answer == m_answer)
        return;
    m_answer = answer;
    emit answerChanged();
}
