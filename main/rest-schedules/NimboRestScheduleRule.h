#pragma once

#include "main/covers/NimboCoverLook.h"
#include "main/styles/NimboStyle.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <stdexcept>

class CalendarMath;

// Why a due scheduled rest did not start. The raw values are stored.
enum class NimboRestScheduleSkipReason {
    locked, meeting, blackScreen, customMode, preview, alreadyResting, verification, displaysUnavailable,
    specifiedDisplaysDisconnected, displaysInactive, sleeping, late, manuallySkipped, presentation
};

namespace NimboRestScheduleSkipReasons {
QString rawValue(NimboRestScheduleSkipReason reason);
std::optional<NimboRestScheduleSkipReason> fromRawValue(const QString &raw);
QString title(NimboRestScheduleSkipReason reason);
} // namespace NimboRestScheduleSkipReasons

enum class NimboRestScheduleScope { selected, all, specific };

namespace NimboRestScheduleScopes {
QString rawValue(NimboRestScheduleScope scope);
std::optional<NimboRestScheduleScope> fromRawValue(const QString &raw);
} // namespace NimboRestScheduleScopes

// The calendar day an instant falls on, as the run markers keep it.
struct NimboLocalDay
{
    int era = 1, year = 0, month = 0, day = 0;
    bool operator==(const NimboLocalDay &) const = default;
    static NimboLocalDay of(double instant, const CalendarMath &calendar);
};

// A stored document that does not have the expected form.
class NimboRestScheduleDecodingError : public std::runtime_error
{
public:
    explicit NimboRestScheduleDecodingError(const char *what, const char *field = nullptr)
        : std::runtime_error(what), field(field ? field : "") {}
    // The key of a rule whose value was wrong; empty when not known.
    std::string field;
};

struct NimboRestScheduleSkip
{
    double occurrence = 0;
    NimboRestScheduleSkipReason reason = NimboRestScheduleSkipReason::late;
    bool operator==(const NimboRestScheduleSkip &) const = default;

    QJsonObject toJson() const;
    static NimboRestScheduleSkip fromJson(const QJsonValue &value);
};

// One line of the schedule history: a due instant and what became of it.
struct NimboRestScheduleExecution
{
    QUuid id;
    double occurrence = 0;
    double recordedAt = 0;
    QStringList ruleNames;
    std::optional<NimboRestScheduleSkipReason> skipReason;
    bool operator==(const NimboRestScheduleExecution &) const = default;

    QJsonObject toJson() const;
    static NimboRestScheduleExecution fromJson(const QJsonValue &value);
};

// When a rest starts by itself, which displays it covers and how they look.
struct NimboRestScheduleRule
{
    enum class Repeat { once, weekly };

    QUuid id = QUuid::createUuid();
    std::optional<QUuid> automationRequestID;
    std::optional<QByteArray> automationRequestDigest;
    QString name;
    bool isEnabled = true;
    Repeat frequency = Repeat::once;
    NimboRestScheduleScope scope = NimboRestScheduleScope::selected;
    std::optional<QMap<QString, QString>> selectedDisplays;
    std::optional<QUuid> styleID;
    std::optional<QString> appearanceID;
    std::optional<NimboRestScheduleText> textOverride;
    std::optional<NimboRestScheduleOverlays> overlayOverrides;
    double date = 0;
    int minuteOfDay = 1080;
    QSet<int> days = weekdays();

    static QSet<int> weekdays() { return {2, 3, 4, 5, 6}; }
    static QSet<int> weekend() { return {1, 7}; }
    static QSet<int> everyDay() { return {1, 2, 3, 4, 5, 6, 7}; }

    // A new rule starting one hour after `now` (reference seconds).
    static NimboRestScheduleRule make(double now);

    bool operator==(const NimboRestScheduleRule &) const = default;

    QString displayName() const;
    std::optional<NimboStyle> appearance() const;
    bool hasCustomAppearance() const;
    NimboRestScheduleRule normalized() const;

    // The next start strictly after `after` (and after the last run), in `calendar`.
    std::optional<double> nextOccurrence(double after, const CalendarMath &calendar, std::optional<double> lastOccurrence,
                                         const std::optional<NimboLocalDay> &lastLocalDay) const;

    // SHA-256 of the request's arguments without its idempotency key, keys sorted.
    static std::optional<QByteArray> automationDigest(const QJsonObject &arguments);

    QJsonObject toJson() const;
    // Throws NimboRestScheduleDecodingError.
    static NimboRestScheduleRule fromJson(const QJsonValue &value);
};

namespace NimboRestScheduleJson {
QString uuidString(const QUuid &id);
// Throws NimboRestScheduleDecodingError.
QUuid uuid(const QJsonValue &value);
double number(const QJsonValue &value);
QJsonObject localDay(const NimboLocalDay &day);
NimboLocalDay localDay(const QJsonValue &value);
QJsonObject textOverride(const NimboRestScheduleText &text);
NimboRestScheduleText textOverride(const QJsonValue &value);
} // namespace NimboRestScheduleJson
