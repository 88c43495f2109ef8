#pragma once

#include "platform/KeyboardGuard.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <memory>

class QSocketNotifier;
typedef struct _XDisplay Display;

// The keyboard grab of X11 (XGrabKeyboard) by a cover window; locking goes
// through logind's session object. Unavailable without X11 (Wayland offers no
// grab to ordinary clients).
//
// Synthetic keys are those of the XTEST devices, told apart by XInput2 raw
// events; the programs that may have made one are the display's clients
// (X resource extension). To let them through, the grab narrows: every
// keyboard device but the XTEST ones is held on a connection of our own and
// its keys are handed to the cover as before, while the core keyboard goes
// free for the XTEST keys.
class X11KeyboardGuard final : public KeyboardGuard, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    X11KeyboardGuard();
    ~X11KeyboardGuard() override;

    bool isAvailable() const override;
    bool grab(QWindow *window) override;
    void release() override;
    bool isHeld() const override;
    void lockSession() override;

    bool isSynthetic(const QKeyEvent &event) const override;
    QList<qint64> syntheticKeyMakers() const override;
    bool passSyntheticKey(const QKeyEvent &event, std::function<bool()> stillAllowed) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Key
    {
        quint32 time = 0;
        quint32 code = 0;
        bool press = false;
        bool operator==(const Key &) const = default;
    };
    struct SyntheticKey
    {
        Key key;
        bool viaGrab = false; // else the focus brought it: it was meant for the program
    };
    const SyntheticKey *synthetic(const QKeyEvent &event) const;
    bool openOwnConnection();
    void watchSyntheticKeys();
    bool narrow();
    // Back to the grab of the whole keyboard (when `regrab`), or to nothing.
    void widen(bool regrab);
    void checkPassage();
    void readOwnEvents();

    QPointer<QWindow> m_window;
    Display *m_own = nullptr;
    std::unique_ptr<QSocketNotifier> m_ownEvents;
    int m_xiOpcode = 0;    // on the program's connection
    int m_ownXiOpcode = 0; // on our own
    QList<int> m_watchedDevices;
    QList<int> m_heldDevices;
    bool m_narrowed = false;
    bool m_markerPending = false;
    unsigned long m_marker = 0; // the atom of the narrowing's marker
    QList<Key> m_rawSynthetic;
    QList<SyntheticKey> m_synthetic;
    std::function<bool()> m_stillAllowed;
    QTimer m_passageCheck;
};
