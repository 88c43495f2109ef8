#pragma once

#include "main/rest-schedules/NimboDateTimeFormat.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

// The field in which editors take a time of day or a date with a time: the
// typed text in the shared format, in which each part (year, month, day,
// hour, minute) takes its own digits and arrow keys, and a stepper that moves
// the part under the cursor. It stores nothing; every change goes to
// `onDateChange`.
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
    // Moves the part under the cursor, the minute until another is chosen.
    void stepCurrentPart(int step);
    void editingEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int currentPart() const;
    void stepPart(int part, int step);
    void selectPart(int part);
    bool typeDigit(int digit);

    QLineEdit *m_field;
    QToolButton *m_up;
    QToolButton *m_down;
    NimboDateTimeFormat m_format;
    // The digits typed so far into the part the field still shows chosen.
    QString m_typed;
    int m_typedPart = -1;
    QString m_typedText;
};
