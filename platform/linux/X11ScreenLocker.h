#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// The session's screen locker as the X server shows it. A locker needs the
// keyboard grab to itself, and X refuses it while another client holds one:
// this tells when it is about to take the keyboard and while it has it.
//
// The screen saver daemon of most X desktops publishes its state in the
// root window's _SCREENSAVER_STATUS (blanked or locked, or neither) and
// names its own window with _SCREENSAVER_VERSION; lockers started by an
// idle watcher follow the server's screen saver, which the MIT-SCREEN-SAVER
// extension reports as it comes on.
class X11ScreenLocker final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    X11ScreenLocker();
    ~X11ScreenLocker() override;

    // Starts following the server; each call after the first does nothing.
    void watch();
    // The screen saver daemon blanks or locks the screen now, holding the
    // keyboard for itself.
    bool isActive() const { return m_active; }
    bool isLocked() const { return m_locked; }
    // Whether the X client with resource base `client` is the screen saver
    // daemon.
    bool isScreenSaverClient(quint32 client);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The server's screen saver came on: an idle watcher starts its locker.
    void saverStarted();
    // isActive() or isLocked() changed.
    void changed();

private:
    void readStatus();

    bool m_watching = false;
    bool m_active = false;
    bool m_locked = false;
    unsigned long m_statusAtom = 0;
    unsigned long m_versionAtom = 0;
    unsigned long m_lockAtom = 0;
    unsigned long m_blankAtom = 0;
    int m_saverEvent = -1; // the MIT-SCREEN-SAVER extension's first event
    unsigned long m_saverWindow = 0; // the daemon's window, as last found
};
