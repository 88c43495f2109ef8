/*
 * Turns the daemon's reply into compact JSON and back. Decoding takes no half-formed answer: a
 * failed parse, a missing or mistyped key or a non-number among the dates gives no reply at all,
 * so an empty body cannot pass for a reply without dates.
 */
#include "shared/NimboWakeReply.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray NimboWakeReply::encode() const
{
    QJsonArray dates;
    for (double date : registered)
        dates.append(date);
    return QJsonDocument(QJsonObject{{QStringLiteral("registered"), dates}, {QStringLiteral("cleanupFailed"), cleanupFailed}})
        .toJson(QJsonDocument::Compact);
}

std::optional<NimboWakeReply> NimboWakeReply::decode(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue cleanup = object.value(QStringLiteral("cleanupFailed"));
    if (!cleanup.isBool())
        return std::nullopt;
    const QJsonValue registered = object.value(QStringLiteral("registered"));
    if (!registered.isArray())
        return std::nullopt;
    // An empty array is valid and gives an empty set; repeated dates collapse into one.
    const auto dates = NimboWakeServiceProtocol::decodeDates(registered.toArray());
    if (!dates)
        return std::nullopt;
    return NimboWakeReply{*dates, cleanup.toBool()};
}
