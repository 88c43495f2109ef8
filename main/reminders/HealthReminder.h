#pragma once

#include "main/reminders/NimboReminderDeliveries.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

class CalendarMath;

enum class HealthReminderKind { standing, water, eyeRest, mindfulness, custom };
enum class HealthReminderSchedule { interval, daily, once };
enum class NimboReminderCategory { health, custom };

QString rawValue(HealthReminderKind kind);
QString rawValue(HealthReminderSchedule schedule);
QString rawValue(NimboReminderCategory category);
std::optional<HealthReminderKind> reminderKindFromRaw(const QString &raw);
std::optional<HealthReminderSchedule> reminderScheduleFromRaw(const QString &raw);
std::optional<NimboReminderCategory> reminderCategoryFromRaw(const QString &raw);

// The canonical upper-case hyphenated text of a reminder identifier.
QString uuidText(const QUuid &id);
// Parses the 36-character hyphenated form (either case); null on anything else.
QUuid uuidFromText(const QString &text);

// One reminder: a built-in health reminder or a custom one the user wrote.
// A plain value; instants are seconds since 2001-01-01 UTC.
struct HealthReminder
{
    QUuid id;
    HealthReminderKind storedKind = HealthReminderKind::custom;
    QString title;
    bool enabled = false;
    HealthReminderSchedule schedule = HealthReminderSchedule::once;
    qint64 intervalMinutes = 60;
    qint64 hour = 9;
    qint64 minute = 0;
    double date = 0;
    std::optional<QSet<int>> storedWeekdays;
    std::optional<qint64> storedIntervalStartMinute;
    std::optional<qint64> storedIntervalEndMinute;
    std::optional<QString> storedIcon;
    std::optional<bool> storedContinuousUse;
    std::optional<QString> storedDelivery;
    std::optional<QString> storedTitleOverride;
    std::optional<QString> storedSubtitleOverride;

    struct SelectionDraft;

    static const QSet<int> &allWeekdays();
    static const QSet<int> &workdays();
    static const QUuid &mindfulnessID();
    static const HealthReminder &mindfulness();

    static HealthReminder newCustomReminder(double now);
    static std::optional<SelectionDraft> draftFromSelection(const QString &text, double now);

    // Model (texts, symbols, category, delivery).
    bool isMindfulness() const { return id == mindfulnessID(); }
    bool isCustom() const { return storedKind == HealthReminderKind::custom && !isMindfulness(); }
    HealthReminderKind effectiveKind() const { return isMindfulness() ? HealthReminderKind::mindfulness : storedKind; }
    NimboReminderCategory category() const;
    std::optional<NimboReminderDelivery> deliveryOverride() const;
    void setDeliveryOverride(std::optional<NimboReminderDelivery> delivery);
    bool countsContinuousUse() const;
    void setCountsContinuousUse(bool value);
    QSet<int> effectiveWeekdays() const { return storedWeekdays.value_or(allWeekdays()); }
    QString symbolName() const;
    QString presetTitle() const;
    QString presetSubtitle() const;
    QString displayTitle() const;
    QString presentationBody(bool isPreview) const;
    bool setHealthText(const std::optional<QString> &title, const std::optional<QString> &subtitle);
    bool setCustomBody(const QString &body);

    // Schedules.
    qint64 effectiveIntervalStartMinute() const { return storedIntervalStartMinute.value_or(540); }
    qint64 effectiveIntervalEndMinute() const { return storedIntervalEndMinute.value_or(1080); }
    bool canSchedule() const;
    bool matchesSchedule(const HealthReminder &other) const;
    HealthReminder normalized(double now) const;
    bool enablesOnSave(HealthReminderSchedule savedSchedule, double savedDate, double savedAt) const;
    bool canPostponeToDate() const;
    std::optional<double> tomorrowAtReminderTime(double now, const CalendarMath &calendar) const;
    // Half-open [start, end) windows.
    std::optional<std::pair<double, double>> intervalWindow(double dayStart, const CalendarMath &calendar) const;
    std::optional<std::pair<double, double>> intervalWindowContaining(double t, const CalendarMath &calendar) const;
    std::optional<double> nextIntervalDate(double atOrAfter, const CalendarMath &calendar, bool aligned) const;

    // JSON form; fromJson gives nullopt for anything that cannot be read.
    QJsonObject toJson() const;
    static std::optional<HealthReminder> fromJson(const QJsonValue &value);

    bool operator==(const HealthReminder &other) const;

    // Text rules shared by the engine: trimming white space and line breaks,
    // canonical comparison (characters are counted with StyleValues).
    static QString trimmed(const QString &text);
    static QString trimmedOfSpaces(const QString &text);
    static bool textEquals(const QString &a, const QString &b);
};

// A one-time reminder drafted from selected text.
struct HealthReminder::SelectionDraft
{
    HealthReminder reminder;
    bool bodyWasShortened = false;
};
