#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// Proves that the person at the computer owns this login: the current user's
// password, checked by the system. The program shows its own password field
// and hands the typed password here.
class OwnerAuthentication : public QObject
{
    Q_OBJECT
public:
    enum class Result { accepted, refused, unavailable };

    using QObject::QObject;

    // Whether a check can run at all; `reason` says why not.
    virtual bool canAuthenticate(QString *reason = nullptr) const = 0;
    // Checks the password away from the main thread; `reply` runs once, on
    // the main thread, unless this object is gone by then. The password's
    // bytes are wiped once checked.
    virtual void authenticate(QByteArray &&password, std::function<void(Result)> reply) = 0;
    // The login name shown beside the password field.
    virtual QString userName() const = 0;

    // Overwrites a buffer in a way the compiler keeps.
    static void wipe(QByteArray &bytes);
};
