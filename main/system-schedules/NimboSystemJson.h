#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QUuid>

#include <optional>

// The schedule file's JSON: compact text whose keys keep the order they are
// written in, and strict readers that raise NimboSystemScheduleError (file).
namespace NimboSystemJson {

class Writer
{
public:
    Writer &add(QLatin1StringView key, const QJsonValue &value);
    // `json` is already JSON text (an object or array written here).
    Writer &addText(QLatin1StringView key, const QByteArray &json);
    QByteArray text() const { return m_text + '}'; }

private:
    QByteArray m_text = "{";
};

QByteArray text(const QJsonValue &value);
// "[a,b,...]" of texts.
QByteArray arrayText(const QList<QByteArray> &elements);
QString uuidText(const QUuid &id);

[[noreturn]] void fail(const QString &what);
QJsonObject object(const QJsonValue &value, const char *what);
QJsonValue required(const QJsonObject &object, const char *key);
// Absent and null both give none.
std::optional<QJsonValue> optional(const QJsonObject &object, const char *key);
QUuid uuid(const QJsonValue &value, const char *what);
double date(const QJsonValue &value, const char *what);
int integer(const QJsonValue &value, const char *what);
bool boolean(const QJsonValue &value, const char *what);
QString string(const QJsonValue &value, const char *what);
QJsonArray array(const QJsonValue &value, const char *what);

} // namespace NimboSystemJson
