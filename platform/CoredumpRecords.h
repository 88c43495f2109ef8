#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The crash records systemd-coredump keeps of this program. The cores are
// compressed binaries, so a record is offered as coredumpctl's text about it.
namespace CoredumpRecords {

struct Record
{
    qint64 pid = 0;
    // The journal entry's time in microseconds since the epoch; with the pid
    // it names one record even when the pid came round again.
    qint64 time = 0;
    int signal = 0;
    QString executable;

    QDateTime when() const { return QDateTime::fromMSecsSinceEpoch(time / 1000); }
    // "SIGSEGV"; the number where the signal has no name.
    QString signalName() const;
    bool operator==(const Record &) const = default;
};

// This program's records ("nimbrella…" executables), newest first; none
// when coredumpctl is missing, fails or has none. Blocks while it runs.
QList<Record> list();

// coredumpctl's description of the record: nothing when the tool fails,
// the record has gone, or the text is empty, not UTF-8 or over `maxBytes`.
std::optional<QString> info(const Record &record, qint64 maxBytes);

} // namespace CoredumpRecords
