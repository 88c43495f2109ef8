/*
 * Builds compact JSON text piece by piece and reads values back strictly. Writer joins encoded
 * members in call order, because a QJsonObject would sort its keys. The typed readers check the
 * JSON type and go through fail on a mismatch, so a wrong type does not slip through as Qt's
 * default value.
 */
#include "main/system-schedules/NimboSystemJson.h"

#include "main/system-schedules/NimboSystemScheduleError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace NimboSystemJson {

QByteArray text(const QJsonValue &value)
{
    // A QJsonDocument takes only an array or object at the top, so a bare value is wrapped and the
    // brackets cut off: true becomes [true], then true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray arrayText(const QList<QByteArray> &elements)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i)
            out += ',';
        out += elements[i];
    }
    return out + ']';
}

Writer &Writer::add(QLatin1StringView key, const QJsonValue &value) { return addText(key, NimboSystemJson::text(value)); }

Writer &Writer::addText(QLatin1StringView key, const QByteArray &json)
{
    // The text starts as "{", so a length of 1 means no member yet and no comma.
    if (m_text.size() > 1)
        m_text += ',';
    m_text += NimboSystemJson::text(QJsonValue(QString(key)));
    m_text += ':';
    m_text += json;
    return *this;
}

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

void fail(const QString &what)
{
    throw NimboSystemScheduleError(NimboSystemScheduleError::Kind::file, what);
}

QJsonObject object(const QJsonValue &value, const char *what)
{
    if (!value.isObject())
        fail(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return value.toObject();
}

QJsonValue required(const QJsonObject &object, const char *key)
{
    const auto it = object.constFind(QLatin1String(key));
    // A null member counts as present here; it is left to the typed reader to refuse it.
    if (it == object.constEnd())
        fail(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    return *it;
}

std::optional<QJsonValue> optional(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QUuid uuid(const QJsonValue &value, const char *what)
{
    const QString text = value.toString();
    // Canonical form only: 36 characters, hyphenated, either case.
    const QUuid id = QUuid::fromString(text);
    // fromString also accepts braces, which the length of 36 rules out. The null UUID is refused
    // as well.
    if (!value.isString() || text.size() != 36 || id.isNull())
        fail(QStringLiteral("\"%1\" is not a UUID").arg(QLatin1String(what)));
    return id;
}

double date(const QJsonValue &value, const char *what)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        fail(QStringLiteral("\"%1\" is not a date").arg(QLatin1String(what)));
    return value.toDouble();
}

int integer(const QJsonValue &value, const char *what)
{
    const double v = value.toDouble();
    // JSON numbers arrive as doubles: 5.0 passes, 5.5 does not. The range is checked first because
    // converting an oversized double to int is undefined.
    if (!value.isDouble() || v != std::trunc(v) || std::abs(v) > 2147483647.0)
        fail(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(what)));
    return int(v);
}

bool boolean(const QJsonValue &value, const char *what)
{
    if (!value.isBool())
        fail(QStringLiteral("\"%1\" is not a Boolean").arg(QLatin1String(what)));
    return value.toBool();
}

QString string(const QJsonValue &value, const char *what)
{
    if (!value.isString())
        fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(what)));
    return value.toString();
}

QJsonArray array(const QJsonValue &value, const char *what)
{
    if (!value.isArray())
        fail(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(what)));
    return value.toArray();
}

} // namespace NimboSystemJson
