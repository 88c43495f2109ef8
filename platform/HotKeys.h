#pragma once

#include <QObject>
#include <QString>

// System-wide key combinations that reach the program while another one is
// in front. Combinations are given as stored: key code and modifier mask
// (see HotKeyCodes); each registration carries a number chosen by the caller.
class HotKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotKeys() override = default;

    // 0 on success; otherwise the system's reason (kTaken when another
    // program holds the combination, kInvalidKey when no key has the code).
    // `description` says what the key does, for desktops that list bindings;
    // `name` is what such a desktop keeps the binding under from run to run
    // (with the key the user may have given it there), the number otherwise.
    static constexpr int kTaken = 10;
    static constexpr int kInvalidKey = -9870;
    virtual int registerHotKey(quint32 number, quint32 code, quint32 modifiers, const QString &description = QString(),
                               const QString &name = QString()) = 0;
    virtual void unregisterHotKey(quint32 number) = 0;
    // Whether the desktop holds the binding now. Where it confirms later (a
    // portal), false until it has; `bindingsChanged` follows each answer.
    virtual bool isBound(quint32 number) const
    {
        Q_UNUSED(number);
        return true;
    }
    // The program the desktop gave a combination to instead, where it
    // refused one for that and names the holder; empty otherwise.
    virtual QString heldBy(quint32 number) const
    {
        Q_UNUSED(number);
        return {};
    }

signals:
    void bindingsChanged();
    // A held key reports one press and repeats with `repeated` set.
    void pressed(quint32 number, bool repeated);
    void released(quint32 number);
};
