/*
 * Plays the monitor's end of a DDC/CI bus: transact() takes raw request bytes, checks their
 * framing, reads or changes a table of features and builds the reply. The setters bend that
 * behaviour, and one mutex guards the state they share with it. transact() copies the observer and
 * the delay flag under the lock but calls and sleeps after releasing it, so other callers are not
 * held up and the observer may call back in.
 */
#include "platform/fake/FakeDdcMonitor.h"

#include <QThread>

namespace {

// Covers `from` up to but not including `to`. Run over a whole request with its checksum byte, it
// gives 0 when the checksum fits.
quint8 xorOf(const QByteArray &bytes, qsizetype from, qsizetype to, quint8 seed)
{
    for (qsizetype i = from; i < to; ++i)
        seed ^= quint8(bytes.at(i));
    return seed;
}

} // namespace

FakeDdcMonitor::FakeDdcMonitor()
{
    m_features.insert(0x10, {50, 100});
    m_features.insert(0x12, {50, 100});
}

void FakeDdcMonitor::setFeature(quint8 code, int current, int maximum)
{
    QMutexLocker lock(&m_mutex);
    m_features.insert(code, {current, maximum});
}

std::optional<FakeDdcMonitor::Feature> FakeDdcMonitor::feature(quint8 code) const
{
    QMutexLocker lock(&m_mutex);
    return m_features.contains(code) ? std::optional<Feature>(m_features.value(code)) : std::nullopt;
}

QList<QByteArray> FakeDdcMonitor::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

void FakeDdcMonitor::clearReceived()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
    m_gets = m_sets = 0;
}

int FakeDdcMonitor::getRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_gets;
}

int FakeDdcMonitor::setRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_sets;
}

void FakeDdcMonitor::setCorruptChecksums(bool on) { QMutexLocker lock(&m_mutex); m_corrupt = on; }
void FakeDdcMonitor::setAcceptsWrites(bool on) { QMutexLocker lock(&m_mutex); m_acceptsWrites = on; }
void FakeDdcMonitor::setWriteOffset(int offset) { QMutexLocker lock(&m_mutex); m_writeOffset = offset; }
void FakeDdcMonitor::setAnswers(bool on) { QMutexLocker lock(&m_mutex); m_answers = on; }
void FakeDdcMonitor::setHonoursReplyDelay(bool on) { QMutexLocker lock(&m_mutex); m_honoursDelay = on; }
void FakeDdcMonitor::setObserver(std::function<void(const QByteArray &)> observer)
{
    QMutexLocker lock(&m_mutex);
    m_observer = std::move(observer);
}

void FakeDdcMonitor::queueReadValues(quint8 code, const QList<int> &currents)
{
    QMutexLocker lock(&m_mutex);
    // Appends, so values queued earlier are answered first.
    m_queuedReads[code] << currents;
}

std::optional<QByteArray> FakeDdcMonitor::transact(const QByteArray &bytes, int replyLength, int replyDelayMs)
{
    std::function<void(const QByteArray &)> observer;
    bool sleeps = false;
    // Stays without a value for a damaged request and for a well-formed one that is neither a read
    // nor a write.
    std::optional<QByteArray> reply;
    {
        QMutexLocker lock(&m_mutex);
        // A silent monitor returns before recording, so neither received() nor the observer sees
        // the request.
        if (!m_answers)
            return std::nullopt;
        // Recorded before the checks, so damaged requests are listed too, though the get and set
        // counts leave them out.
        m_received << bytes;
        observer = m_observer;
        sleeps = m_honoursDelay;
        // Source 0x51, then a length byte 0x80 | n, n bytes and a checksum
        // seeded with the destination address 0x6E.
        const bool wellFormed = bytes.size() >= 3 && quint8(bytes.at(0)) == 0x51
                                && (quint8(bytes.at(1)) & 0x80) && bytes.size() == 3 + (quint8(bytes.at(1)) & 0x7F)
                                && xorOf(bytes, 0, bytes.size(), 0x6E) == 0;
        if (!wellFormed) {
            reply = std::nullopt; // a real monitor ignores a damaged request
        } else if (quint8(bytes.at(2)) == 0x01 && bytes.size() == 5) {
            // Example: 51 82 01 10 AC reads code 0x10. 0x82 announces two bytes, and 0xAC is 0x6E
            // ^ 0x51 ^ 0x82 ^ 0x01 ^ 0x10.
            ++m_gets;
            const quint8 code = quint8(bytes.at(3));
            QByteArray r(11, '\0');
            r[0] = char(0x6E);
            r[1] = char(0x88);
            r[2] = char(0x02);
            r[4] = char(code);
            if (!m_features.contains(code)) {
                r[3] = 0x01; // unsupported VCP code
            } else {
                Feature f = m_features.value(code);
                // A queued value replaces the current one in this reply only; f is a copy, so the
                // stored feature keeps its value.
                if (!m_queuedReads.value(code).isEmpty())
                    f.current = m_queuedReads[code].takeFirst();
                // High byte first: a maximum of 300 goes out as 0x01, 0x2C.
                r[6] = char(f.maximum >> 8);
                r[7] = char(f.maximum & 0xFF);
                r[8] = char(f.current >> 8);
                r[9] = char(f.current & 0xFF);
            }
            r[10] = char(xorOf(r, 4, 10, 0xB4) ^ (m_corrupt ? 0x01 : 0x00));
            reply = replyLength > 0 ? r.left(replyLength) : QByteArray();
        } else if (quint8(bytes.at(2)) == 0x03 && bytes.size() == 7) {
            ++m_sets;
            const quint8 code = quint8(bytes.at(3));
            const int value = (quint8(bytes.at(4)) << 8) | quint8(bytes.at(5));
            if (m_acceptsWrites && m_features.contains(code)) {
                Feature &f = m_features[code];
                // With a maximum of 100 and an offset of 5, writing 98 stores 100.
                f.current = std::clamp(value + m_writeOffset, 0, f.maximum);
            }
            // An empty reply says the bytes were taken, even when the write was ignored.
            reply = QByteArray();
        }
    }
    if (observer)
        observer(bytes);
    if (sleeps && replyLength > 0)
        QThread::msleep(ulong(std::max(0, replyDelayMs)));
    return reply;
}
