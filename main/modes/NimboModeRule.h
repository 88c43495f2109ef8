#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <stdexcept>

class CalendarMath;

// A weekly timed switch: on the chosen weekdays, at one minute of the day,
// switch to (or ask about) the daily mode or one saved custom mode,
// optionally only while one workplace is the matched display setup.
struct NimboModeRule
{
    enum class Behavior { prompt, automatic };
    static QString rawValue(Behavior behavior);
    static std::optional<Behavior> behaviorFromRaw(const QString &raw);

    QUuid id;
    // "daily", or the UUID string of a saved custom mode.
    QString target;
    // 1 = Sunday ... 7 = Saturday.
    QSet<int> weekdays;
    // Minute of the local wall-clock day, 0...1439.
    int minute = 0;
    Behavior behavior = Behavior::prompt;
    std::optional<QUuid> workplaceID;

    bool operator==(const NimboModeRule &) const = default;

    // The kinds of input that end a quiet period, and the quiet time: the
    // shortest time since any of them, given the time since each.
    enum class InputEvent {
        keyDown, keyUp, flagsChanged, mouseMoved, scrollWheel, leftMouseDown, leftMouseUp, leftMouseDragged,
        rightMouseDown, rightMouseUp, rightMouseDragged, otherMouseDown, otherMouseUp, otherMouseDragged
    };
    static const QList<InputEvent> inputEventTypes;
    static double quietSeconds(const std::function<double(InputEvent)> &secondsSince);

    bool isValid() const;
    // The first occurrence strictly after `after` (reference seconds). A
    // weekday whose wall time falls into a clock change's gap is skipped that
    // week, never moved to a neighbouring time.
    std::optional<double> next(double after, const CalendarMath &calendar) const;
    // Whether both could be due at the same moment for the same display setup.
    bool conflicts(const NimboModeRule &other) const;

    QJsonObject toJson() const;
    // Throws NimboModeDecodingError.
    static NimboModeRule fromJson(const QJsonValue &value);
};

class NimboModeDecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Identifiers in the stored documents and automation: upper-case, and only
// the canonical 36-character form is read as a UUID.
namespace NimboModeJson {
QString uuidString(const QUuid &id);
std::optional<QUuid> parseUUID(const QString &text);
// The decoding helpers throw NimboModeDecodingError.
QUuid uuid(const QJsonValue &value);
QString string(const QJsonValue &value);
double number(const QJsonValue &value);
int integer(const QJsonValue &value);
QJsonValue required(const QJsonObject &object, const char *key);
} // namespace NimboModeJson
