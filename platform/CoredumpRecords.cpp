#include "platform/CoredumpRecords.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace CoredumpRecords {

namespace {

constexpr int kTimeoutMs = 20000;
// The list of a machine that has kept many cores stays far below this.
constexpr qint64 kListLimit = 16 * 1024 * 1024;

// coredumpctl's standard output, or nothing when it is missing, fails or
// says more than `limit` bytes. Arguments go to the program as they are.
std::optional<QByteArray> run(const QStringList &arguments, qint64 limit)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("coredumpctl"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SYSTEMD_COLORS"), QStringLiteral("0"));
    environment.insert(QStringLiteral("SYSTEMD_PAGER"), QString());
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    QByteArray out;
    // Read as it comes so that a long text cannot stall the tool on a full pipe.
    QDeadlineTimer deadline(kTimeoutMs);
    bool finished = false;
    while (!finished && !deadline.hasExpired() && out.size() <= limit) {
        finished = process.waitForFinished(int(std::min<qint64>(deadline.remainingTime(), 200)));
        out += process.readAllStandardOutput();
        if (process.state() == QProcess::NotRunning)
            finished = true;
    }
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || out.size() > limit)
        return std::nullopt;
    return out;
}

} // namespace

QString Record::signalName() const
{
    if (const char *name = ::sigabbrev_np(signal))
        return QStringLiteral("SIG") + QString::fromLatin1(name);
    return QString::number(signal);
}

QList<Record> list()
{
    const std::optional<QByteArray> out = run({QStringLiteral("--no-pager"), QStringLiteral("--json=short"),
                                               QStringLiteral("list")},
                                              kListLimit);
    QList<Record> records;
    if (!out)
        return records;
    const QJsonArray entries = QJsonDocument::fromJson(*out).array();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        Record record;
        record.pid = entry.value(QLatin1String("pid")).toInteger();
        record.time = entry.value(QLatin1String("time")).toInteger();
        record.signal = entry.value(QLatin1String("sig")).toInt();
        record.executable = entry.value(QLatin1String("exe")).toString();
        if (record.pid > 0 && record.time > 0
            && QFileInfo(record.executable).fileName().toLower().startsWith(QLatin1String("nimbrella")))
            records << record;
    }
    std::stable_sort(records.begin(), records.end(), [](const Record &a, const Record &b) { return a.time > b.time; });
    return records;
}

std::optional<QString> info(const Record &record, qint64 maxBytes)
{
    if (record.pid <= 0 || record.time <= 0)
        return std::nullopt;
    // The entry's own microsecond as both ends of the window: that record
    // only, not an older one of a pid used again.
    const QString at = QStringLiteral("@%1.%2").arg(record.time / 1000000).arg(record.time % 1000000, 6, 10, QLatin1Char('0'));
    const std::optional<QByteArray> out = run({QStringLiteral("--no-pager"), QStringLiteral("--since=") + at,
                                               QStringLiteral("--until=") + at, QStringLiteral("info"),
                                               QString::number(record.pid)},
                                              maxBytes);
    if (!out || out->trimmed().isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*out);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace CoredumpRecords
