#include "platform/linux/X11KeyRequestRecorder.h"

#include <QHash>

#include <cerrno>
#include <chrono>
#include <functional>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XIproto.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/record.h>
#include <X11/extensions/xtestproto.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Requests nobody matched (a release of a key that was up makes no key) are
// not kept for ever.
constexpr qsizetype kKeptRequests = 256;
// How long start() waits for the server to say it records.
constexpr int kStartWaitMs = 500;

struct RecordState
{
    Display *control = nullptr;
    int xtestMajor = 0;
    int xiFirstEvent = -1;
    QHash<XID, qint64> groups; // by the client's resource base
    std::function<void(quint8, bool, int, qint64)> onKey;
    std::function<void()> onStart;
    std::function<void(quint32)> onGrab;
};

// The process group of the client with resource base `client`; 0 when the
// server cannot tell its process or the process has gone.
qint64 senderGroup(Display *control, XID client)
{
    // Asked of every client: a resource base is not itself a resource the
    // server looks up.
    XResClientIdSpec every{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *ids = nullptr;
    if (XResQueryClientIds(control, 1, &every, &count, &ids) != Success)
        return 0;
    qint64 group = 0;
    for (long i = 0; i < count && !group; ++i)
        if (ids[i].spec.client == client)
            if (const pid_t pid = XResGetClientPid(&ids[i]); pid > 0)
                group = qMax<pid_t>(::getpgid(pid), 0);
    XResClientIdsDestroy(count, ids);
    return group;
}

void intercepted(XPointer closure, XRecordInterceptData *data)
{
    auto *state = reinterpret_cast<RecordState *>(closure);
    switch (data->category) {
    case XRecordStartOfData:
        state->onStart();
        break;
    case XRecordClientStarted:
        // At once: a fast sender has often exited by the time its keys come.
        if (const qint64 group = senderGroup(state->control, data->id_base))
            state->groups.insert(data->id_base, group);
        break;
    case XRecordClientDied:
        state->groups.remove(data->id_base);
        break;
    case XRecordFromClient: {
        const auto *request = reinterpret_cast<const unsigned char *>(data->data);
        if (data->data_len * 4 >= sz_xGrabKeyboardReq && request[0] == X_GrabKeyboard) {
            if (state->onGrab)
                state->onGrab(quint32(data->id_base));
            break;
        }
        if (data->data_len * 4 < sz_xXTestFakeInputReq || request[0] != state->xtestMajor
            || request[1] != X_XTestFakeInput)
            break;
        // The core keyboard's keys, or a device's (an input extension event
        // type, the device last): a key never recorded would be waited for.
        const int type = request[4];
        const bool core = type == KeyPress || type == KeyRelease;
        const bool device = state->xiFirstEvent >= 0
            && (type == state->xiFirstEvent + XI_DeviceKeyPress || type == state->xiFirstEvent + XI_DeviceKeyRelease);
        if (!core && !device)
            break;
        // A client that was there before the recording began.
        qint64 group = state->groups.value(data->id_base);
        if (!group && (group = senderGroup(state->control, data->id_base)))
            state->groups.insert(data->id_base, group);
        const bool press = core ? type == KeyPress : type == state->xiFirstEvent + XI_DeviceKeyPress;
        state->onKey(request[5], press, core ? 0 : request[sz_xXTestFakeInputReq - 1] & 0x7f, group);
        break;
    }
    default:
        break;
    }
    XRecordFreeData(data);
}

} // namespace

X11KeyRequestRecorder::X11KeyRequestRecorder(QByteArray displayName)
    : m_displayName(std::move(displayName)), m_delayMs(qEnvironmentVariableIntValue("NIMBRELLA_TEST_KEY_RECORD_DELAY_MS"))
{
}

X11KeyRequestRecorder::~X11KeyRequestRecorder() { stop(); }

bool X11KeyRequestRecorder::start()
{
    if (m_thread.joinable())
        return true;
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_startDone = m_startOk = m_recording = false;
        m_requests.clear();
        m_down.clear();
    }
    m_thread = std::thread([this, wake = m_wake] { run(wake); });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_startDone; });
    // The server records from the moment it takes the enabling request in;
    // until this thread has read that it does, no key could be told. A key
    // made meanwhile is waited for (takeSender), so this wait is bounded.
    if (m_startOk) {
        m_changed.wait_for(lock, std::chrono::milliseconds(kStartWaitMs), [this] { return m_recording || !m_startOk; });
        return true;
    }
    lock.unlock();
    stop();
    return false;
}

void X11KeyRequestRecorder::stop()
{
    if (m_thread.joinable()) {
        const quint64 one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_wake >= 0)
        ::close(m_wake);
    m_wake = -1;
    std::lock_guard lock(m_mutex);
    m_recording = m_startOk = false;
    m_requests.clear();
}

std::optional<X11KeyRequestRecorder::Sender> X11KeyRequestRecorder::takeSender(quint8 code, bool press, int device,
                                                                               int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A recording that has been asked for and not yet confirmed is waited
        // for too: on a busy machine this thread reads the confirmation late.
        if (!m_recording && !m_startOk)
            return std::nullopt;
        for (qsizetype i = 0; i < m_requests.size(); ++i)
            if (const Request &r = m_requests[i]; r.code == code && r.press == press && (!r.device || r.device == device)) {
                Sender sender = r.sender;
                m_requests.remove(0, i + 1);
                return sender;
            }
        if (m_changed.wait_until(lock, until) == std::cv_status::timeout)
            return std::nullopt;
    }
}

void X11KeyRequestRecorder::recorded(quint8 code, bool press, int device, qint64 group)
{
    // Tests make the recorder lag as a loaded machine does.
    if (m_delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
    {
        std::lock_guard lock(m_mutex);
        QList<quint8> &down = m_down[group];
        m_requests.append({code, press, device, {group, down}});
        if (m_requests.size() > kKeptRequests)
            m_requests.remove(0, m_requests.size() - kKeptRequests);
        if (press && !down.contains(code))
            down.append(code);
        else if (!press)
            down.removeOne(code);
    }
    m_changed.notify_all();
    if (onKeyRecorded)
        onKeyRecorded();
}

bool X11KeyRequestRecorder::isRecording()
{
    std::lock_guard lock(m_mutex);
    return m_recording || m_startOk;
}

void X11KeyRequestRecorder::run(int wakeFd)
{
    Display *control = XOpenDisplay(m_displayName.constData());
    Display *data = XOpenDisplay(m_displayName.constData());
    RecordState state;
    state.control = control;
    state.onKey = [this](quint8 code, bool press, int device, qint64 group) { recorded(code, press, device, group); };
    state.onGrab = onKeyboardGrabRequest;
    state.onStart = [this] {
        {
            std::lock_guard lock(m_mutex);
            m_recording = true;
        }
        m_changed.notify_all();
    };
    XRecordContext context = 0;
    int event = 0, error = 0, major = 0, minor = 0;
    int xiMajor = 0;
    if (control && XQueryExtension(control, "XInputExtension", &xiMajor, &event, &error))
        state.xiFirstEvent = event;
    bool ok = control && data && XQueryExtension(control, "XTEST", &state.xtestMajor, &event, &error)
        && XRecordQueryVersion(control, &major, &minor) && XResQueryExtension(control, &event, &error);
    if (ok) {
        XRecordRange *range = XRecordAllocRange();
        range->ext_requests.ext_major.first = range->ext_requests.ext_major.last = state.xtestMajor;
        range->ext_requests.ext_minor.first = range->ext_requests.ext_minor.last = X_XTestFakeInput;
        range->core_requests.first = range->core_requests.last = X_GrabKeyboard;
        range->client_started = range->client_died = True;
        XRecordClientSpec clients = XRecordAllClients;
        context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control, False);
        ok = context && XRecordEnableContextAsync(data, context, intercepted, reinterpret_cast<XPointer>(&state));
    }
    {
        std::lock_guard lock(m_mutex);
        m_startDone = true;
        m_startOk = ok;
    }
    m_changed.notify_all();
    while (ok) {
        pollfd fds[] = {{ConnectionNumber(data), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        if (fds[0].revents & (POLLERR | POLLHUP))
            break;
        if (fds[0].revents & POLLIN)
            XRecordProcessReplies(data);
    }
    {
        std::lock_guard lock(m_mutex);
        m_recording = m_startOk = false;
    }
    m_changed.notify_all();
    if (context) {
        XRecordDisableContext(control, context);
        XRecordFreeContext(control, context);
        XSync(control, False);
    }
    if (data)
        XCloseDisplay(data);
    if (control)
        XCloseDisplay(control);
}
