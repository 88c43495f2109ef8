#pragma once

#include "platform/HotKeys.h"

#include <QHash>
#include <QSet>

#include <utility>

// Hot keys kept in a table. Combinations listed in `takenByOthers` are
// refused as another program's; those in `heldByLater` are accepted, as a
// desktop that confirms bindings later does, but never bound, the desktop
// naming the holder; `press` and `release` act as the keyboard.
class FakeHotKeys final : public HotKeys
{
    Q_OBJECT
public:
    using Combination = std::pair<quint32, quint32>; // code, modifiers
    using HotKeys::HotKeys;

    int registerHotKey(quint32 number, quint32 code, quint32 modifiers, const QString &description = QString(),
                       const QString & = QString()) override
    {
        descriptions.insert(number, description);
        ++registrationRequests;
        if (takenByOthers.contains({code, modifiers}))
            return kTaken;
        for (auto it = registered.cbegin(); it != registered.cend(); ++it)
            if (it.value() == Combination{code, modifiers})
                return kTaken;
        registered.insert(number, {code, modifiers});
        return 0;
    }
    bool isBound(quint32 number) const override { return !heldByLater.contains(registered.value(number)); }
    QString heldBy(quint32 number) const override
    {
        return registered.contains(number) ? heldByLater.value(registered.value(number)) : QString();
    }
    void unregisterHotKey(quint32 number) override
    {
        if (registered.remove(number))
            ++unregistrations;
        held.remove(number);
    }

    // The number registered for a combination, 0 when none.
    quint32 numberOf(quint32 code, quint32 modifiers) const { return registered.key({code, modifiers}, 0); }
    // Presses a registered combination; a second press before the release repeats.
    bool press(quint32 code, quint32 modifiers)
    {
        const quint32 number = numberOf(code, modifiers);
        if (number == 0)
            return false;
        const bool repeated = held.contains(number);
        held.insert(number);
        emit pressed(number, repeated);
        return true;
    }
    void release(quint32 code, quint32 modifiers)
    {
        const quint32 number = numberOf(code, modifiers);
        if (held.remove(number))
            emit released(number);
    }

    QHash<quint32, Combination> registered;
    QHash<quint32, QString> descriptions;
    QSet<Combination> takenByOthers;
    QHash<Combination, QString> heldByLater;
    QSet<quint32> held;
    int registrationRequests = 0;
    int unregistrations = 0;
};
