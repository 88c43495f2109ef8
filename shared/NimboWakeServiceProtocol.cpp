/*
 * Holds the byte format that client and daemon share for a wake request. encodeRequest puts the
 * uptime line before the JSON body, decodeRequest splits the two at the first newline, and the
 * body then goes through decodeDates. Malformed input comes back as an empty optional; the limits
 * on body size and number of dates are not applied here.
 */
#include "shared/NimboWakeServiceProtocol.h"

#include <QFile>
#include <QJsonDocument>

#include <cstring>
#include <sys/socket.h>

namespace NimboWakeServiceProtocol {

bool supported() { return NIMBRELLA_WAKE_SUPPORTED; }
QString socketPath() { return QStringLiteral(NIMBRELLA_WAKEMOND_SOCKET); }
QString daemonExecutable() { return QStringLiteral(NIMBRELLA_WAKEMOND_EXECUTABLE); }
QString daemonUnit() { return QStringLiteral(NIMBRELLA_WAKEMOND_UNIT); }
QString launcherPath() { return QStringLiteral(NIMBRELLA_LAUNCHER_PATH); }
QString consoleSocketPath(const QString &folder, uint uid) { return QStringLiteral("%1/user-%2.sock").arg(folder).arg(uid); }

std::optional<sockaddr_un> socketAddress(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // Strictly less keeps room for the terminating zero, which the zeroed struct supplies: of
    // Linux's 108 bytes a name may fill 107.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

QByteArray encodeDates(const std::set<double> &dates)
{
    QJsonArray array;
    for (double date : dates)
        array.append(date);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::set<double>> decodeDates(const QJsonArray &array)
{
    std::set<double> dates;
    for (const QJsonValue &value : array) {
        if (!value.isDouble())
            return std::nullopt;
        dates.insert(value.toDouble());
    }
    return dates;
}

std::optional<std::set<double>> decodeDates(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return decodeDates(document.array());
}

QByteArray encodeRequest(const QByteArray &body, double sentAt)
{
    // 17 significant digits bring a double back exactly, and the number's text holds no newline
    // that could end the line early.
    return QByteArray::number(sentAt, 'g', 17) + '\n' + body;
}

std::optional<Request> decodeRequest(const QByteArray &received)
{
    const qsizetype newline = received.indexOf('\n');
    // The newline's index is the number's length: 0 is an empty line, 31 the longest allowed, 32
    // bytes with the newline.
    if (newline < 1 || newline >= kMaxHeaderBytes)
        return std::nullopt;
    bool ok = false;
    const double sentAt = received.left(newline).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return Request{received.mid(newline + 1), sentAt};
}

} // namespace NimboWakeServiceProtocol
