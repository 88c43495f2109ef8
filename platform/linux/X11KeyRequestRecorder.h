#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Which program made each XTEST key of the session: the RECORD extension
// reports every fake-input request with the sending client, and the X
// resource extension maps the client to its process, whose process group is
// read at once, since a fast sender has often exited by the time its key is
// handled. It also tells who asks for the keyboard grab, which a screen
// locker needs to itself. Records on a thread of its own with connections of its own, so
// that a busy program misses no client's start.
class X11KeyRequestRecorder
{
public:
    explicit X11KeyRequestRecorder(QByteArray displayName);
    ~X11KeyRequestRecorder();

    // Called on the recording thread with the resource base of each client
    // that asks the server for the keyboard grab; set before start().
    std::function<void(quint32 client)> onKeyboardGrabRequest;
    // Called on the recording thread after each key request is recorded.
    std::function<void()> onKeyRecorded;

    // False when the server lacks one of the extensions.
    bool start();
    void stop();
    // Recording, or asked to and not yet confirmed.
    bool isRecording();

    struct Sender
    {
        qint64 group = 0; // 0 when unknown
        // The keys the group had made down, by its own requests, when it
        // made this one: programs typing at once share one keyboard.
        QList<quint8> held;
    };
    // The sender of the next recorded key request for `code` (pressed or
    // released) that reached the XTEST keyboard `device`; earlier requests
    // that made no key are passed over. Waits up to `waitMs` for the request
    // to be recorded. None when not recording or not recorded in time.
    std::optional<Sender> takeSender(quint8 code, bool press, int device, int waitMs);

private:
    struct Request
    {
        quint8 code = 0;
        bool press = false;
        int device = 0; // 0 for the core keyboard's
        Sender sender;
    };
    void run(int wakeFd);
    void recorded(quint8 code, bool press, int device, qint64 group);

    QByteArray m_displayName;
    int m_delayMs = 0;
    std::thread m_thread;
    int m_wake = -1; // written to end the thread
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_recording = false;
    bool m_startDone = false;
    bool m_startOk = false;
    QList<Request> m_requests;
    QHash<qint64, QList<quint8>> m_down; // by sender group
};
