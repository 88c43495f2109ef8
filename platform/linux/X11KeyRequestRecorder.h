#pragma once

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Which program made each XTEST key of the session: the RECORD extension
// reports every fake-input request with the sending client, and the X
// resource extension maps the client to its process, whose process group is
// read at once, since a fast sender has often exited by the time its key is
// handled. Records on a thread of its own with connections of its own, so
// that a busy program misses no client's start.
class X11KeyRequestRecorder
{
public:
    explicit X11KeyRequestRecorder(QByteArray displayName);
    ~X11KeyRequestRecorder();

    // False when the server lacks one of the extensions.
    bool start();
    void stop();

    // The process group that sent the next recorded key request for `code`
    // (pressed or released); earlier requests that made no key are passed
    // over. Waits up to `waitMs` for the request to be recorded. None when
    // not recording or not recorded in time; 0 when the sender is unknown.
    std::optional<qint64> takeSender(quint8 code, bool press, int waitMs);

private:
    struct Request
    {
        quint8 code = 0;
        bool press = false;
        qint64 group = 0;
    };
    void run(int wakeFd);
    void recorded(const Request &request);

    QByteArray m_displayName;
    std::thread m_thread;
    int m_wake = -1; // written to end the thread
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_recording = false;
    bool m_startDone = false;
    bool m_startOk = false;
    QList<Request> m_requests;
};
