#pragma once

#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QSet>

// Hot keys as passive grabs on the root window, one per Lock/NumLock
// combination, read from the X connection through a native event filter.
// Auto-repeat is made detectable, so a held key repeats presses without
// releases in between.
class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11HotKeys(QObject *parent = nullptr);
    ~X11HotKeys() override;

    int registerHotKey(quint32 number, quint32 code, quint32 modifiers, const QString &description = QString(),
                       const QString &name = QString()) override;
    void unregisterHotKey(quint32 number) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        quint8 keycode = 0;
        quint16 modifiers = 0;
    };
    QList<quint16> lockVariants() const;
    void ungrab(const Grab &grab);

    QHash<quint32, Grab> m_grabs;
    QSet<quint32> m_held;
};
