#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>

#include <functional>
#include <optional>

// A monitor's DDC/CI side as the wire sees it: it checks each request's
// checksum, answers Get VCP Feature with a reply it checksums itself, takes
// Set VCP Feature, and records every byte it receives. Thread-safe.
class FakeDdcMonitor
{
public:
    struct Feature
    {
        int current = 0;
        int maximum = 100;
    };

    FakeDdcMonitor();

    void setFeature(quint8 code, int current, int maximum = 100);
    std::optional<Feature> feature(quint8 code) const;
    // Every request received, source byte first, in order.
    QList<QByteArray> received() const;
    void clearReceived();
    int getRequests() const;
    int setRequests() const;

    // Faults to test against.
    void setCorruptChecksums(bool on);           // replies carry a wrong checksum
    void setAcceptsWrites(bool on);              // Set VCP is ignored when off
    void setWriteOffset(int offset);             // a written value lands this far off
    void setAnswers(bool on);                    // silent: every transfer fails
    // Values a read answers with, one per read, before the stored value.
    void queueReadValues(quint8 code, const QList<int> &currents);
    // Sleeps the reply delay a real monitor needs (throughput benchmarks).
    void setHonoursReplyDelay(bool on);
    // Called with each received request (e.g. to log it for black-box runs).
    void setObserver(std::function<void(const QByteArray &)> observer);

    // One transaction at the DDC/CI address 0x37.
    std::optional<QByteArray> transact(const QByteArray &bytes, int replyLength, int replyDelayMs);

private:
    mutable QMutex m_mutex;
    QMap<quint8, Feature> m_features;
    QMap<quint8, QList<int>> m_queuedReads;
    QList<QByteArray> m_received;
    int m_gets = 0, m_sets = 0;
    bool m_corrupt = false, m_acceptsWrites = true, m_answers = true, m_honoursDelay = false;
    int m_writeOffset = 0;
    std::function<void(const QByteArray &)> m_observer;
};
