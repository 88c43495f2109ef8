/*
 * Decides the result at once but delivers it through the event loop, after authenticate() has
 * returned.
 */
#include "platform/fake/FakeOwnerAuthentication.h"

#include <QPointer>

bool FakeOwnerAuthentication::canAuthenticate(QString *reason) const
{
    if (!available && reason)
        *reason = QStringLiteral("no password is set");
    return available;
}

void FakeOwnerAuthentication::authenticate(QByteArray &&typed, std::function<void(Result)> reply)
{
    ++checks;
    // Availability comes first, so even the right password gives unavailable. The comparison must
    // precede the wipe.
    const Result result = !available ? Result::unavailable : typed == password ? Result::accepted : Result::refused;
    wipe(typed);
    QPointer<FakeOwnerAuthentication> self(this);
    QMetaObject::invokeMethod(this, [self, result, reply = std::move(reply)] {
        if (self && reply)
            reply(result);
    }, Qt::QueuedConnection);
}
