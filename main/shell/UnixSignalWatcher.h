#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that they
// take the normal quit path instead of ending the process mid-write. A
// signal the event loop does not take within 2 s, or a quit that does not
// end within 20 s after it, ends the process. Made before anything slow
// runs at start, so that a signal is seen whatever the main thread does.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    // The first termination signal the process got, taken or not; 0 when none.
    static int received();

signals:
    void terminationRequested(int signalNumber);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    QSocketNotifier *m_notifier = nullptr;
    int m_pending = 0;
};
