#pragma once

#include "platform/KeyboardGuard.h"
#include "platform/linux/X11ScreenLocker.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class X11KeyRequestRecorder;

#include <xcb/xcb.h>

// The keyboard grab of X11 (XGrabKeyboard) by a cover window; locking goes
// through logind's session object. Unavailable without X11 (Wayland offers no
// grab to ordinary clients).
//
// Synthetic keys are those of the XTEST devices, told apart by XInput2 raw
// events and tied, in order, to the fake-input requests the RECORD extension
// reports with their senders. The grab stays through a script's typing: a key
// let through is made again with XTEST while the grab is lifted for it alone,
// under a server grab, so the keys reach the focused window as real keys and
// in the order they were made, and no keyboard (one plugged in meanwhile
// included) escapes the grab.
//
// A lock asked for here or by the session, the server's screen saver coming
// on, or the screen saver daemon asking for the keyboard lets the keyboard go
// until the locker is done.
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
    bool yieldsToScreenLock() const override;
    void yieldToScreenLock() override;

    std::optional<qint64> syntheticKeySender(const QKeyEvent &event) const override;
    bool passSyntheticKey(const QKeyEvent &event) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    X11ScreenLocker &screenLocker() { return m_locker; }

private:
    struct Key
    {
        quint32 time = 0;
        quint32 code = 0;
        bool press = false;
        bool operator==(const Key &) const = default;
    };
    struct RawKey
    {
        Key key;
        qint64 sender = 0;     // process group; 0 when unknown
        quint16 modifiers = 0; // those its sender held down as it made the key
        quint64 number = 0;    // in the order the raw events came
        bool known = true;     // false while its request is looked for
        int device = 0;
        bool own = false;      // made by this program
    };
    // A raw key whose request the recorder has not reported yet.
    struct Unresolved
    {
        quint64 number = 0;
        int device = 0;
        Key key;
        QDeadlineTimer deadline;
    };
    // A key event held back while a sender it depends on is looked for.
    struct Deferred
    {
        xcb_key_press_event_t event;
        std::optional<RawKey> raw;
        quint64 rawsBefore = 0; // the raw events that had come before it
        bool viaGrab = false;
    };
    struct SyntheticKey
    {
        Key key;
        qint64 sender = 0;
        bool viaGrab = false; // else the focus brought it: it was meant for the program
        quint16 state = 0;    // the modifiers it was made with
    };
    const SyntheticKey *synthetic(const QKeyEvent &event) const;
    // Decides a key event with what is known of its raw key: true when it
    // was sent on (or is the program's own), false when the toolkit is to
    // take it.
    bool passOn(const xcb_key_press_event_t &core, std::optional<RawKey> raw, bool viaGrab);
    void noteDown(const RawKey &raw);
    // Takes the senders recorded by now, in order, and hands back the key
    // events that waited for them.
    void resolveSenders();
    void deliverDeferred();
    // Makes the key again where the focus is, the keyboard held on; false
    // when the focus is the program's own.
    bool resend(const SyntheticKey &sent);
    void watchSyntheticKeys();
    void selectRawKeys();
    void readModifierMap();
    quint16 modifiersOf(const QList<quint8> &held) const;

    // Client `client` asked for the keyboard grab.
    void keyboardGrabRequested(quint32 client);

    QPointer<QWindow> m_window;
    X11ScreenLocker m_locker;
    // From a lock's start until its locker has surely taken the keyboard
    // (or given up): it asks again for a few seconds, about once a second.
    QTimer m_lockStarting;
    // Each once per hold.
    bool m_ownFocusLogged = false;
    bool m_unknownSenderLogged = false;
    std::unique_ptr<X11KeyRequestRecorder> m_recorder;
    int m_xiOpcode = 0;
    bool m_watching = false;
    QList<int> m_watchedDevices; // the XTEST keyboards
    QList<int> m_keyboards;      // the others
    QList<RawKey> m_rawSynthetic;
    quint64 m_rawCount = 0;
    QList<Unresolved> m_unresolved;
    QList<Deferred> m_deferred;
    QTimer m_recordWait;
    std::atomic_bool m_awaitingRecord = false;
    QList<SyntheticKey> m_synthetic;
    // Synthetic keys down now, with their senders: the server's repeats of
    // them bring no raw event.
    QHash<quint32, RawKey> m_syntheticDown;
    // The keyboard's modifier keys, by code: programs typing at once share
    // the XTEST keyboard, and one's Shift must not change the other's letters.
    QHash<quint32, quint16> m_modifierKeys;
};
