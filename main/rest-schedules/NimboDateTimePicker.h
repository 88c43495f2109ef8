#pragma once

#include "main/rest-schedules/NimboDateTimeFormat.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

// The field in which editors take a time of day or a date with a time: the
// typed text in the shared format and a stepper that moves it by a minute.
// It stores nothing; every change goes to `onDateChange`.
class NimboDateTimePicker : public QWidget
{
    Q_OBJECT
public:
    // Without a zone: the system zone with a date, the fixed zero-offset zone
    // for a time only (so minute m of the day is always m × 60 s after
    // 2001-01-01 00:00 UTC).
    NimboDateTimePicker(bool includesDate, const std::optional<QTimeZone> &timeZone, const QString &label,
                        QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QToolButton *stepUp() const { return m_up; }
    QToolButton *stepDown() const { return m_down; }
    const NimboDateTimeFormat &format() const { return m_format; }

    std::optional<QDateTime> lastDate;
    std::function<void(const std::optional<QDateTime> &)> onDateChange;

    std::optional<QDateTime> dateValue() const;
    std::optional<int> minuteOfDay() const;
    // Shows the date unless the field already names the same minute.
    void syncDate(const QDateTime &date);
    void stepMinute(int step);
    void editingEnded();

private:
    QLineEdit *m_field;
    QToolButton *m_up;
    QToolButton *m_down;
    NimboDateTimeFormat m_format;
};
