#pragma once

#include "main/notices/NimboReminderResponse.h"
#include "main/notices/NoticeStyle.h"
#include "main/notices/FloatingNoticeCard.h"
#include "main/reminders/HealthReminder.h"

#include <QPointer>

#include <functional>
#include <optional>

class NimboReminderDateEditor;
class NoticeActionButton;
class NoticeText;
class ReminderSnoozeControl;
class ReturnKeyAnswer;

// The card of one due reminder in the notice stack: badge, title and message
// above the snooze control and the confirm button, or the date editor while
// a date is being chosen. Every answer leaves through `respond`.
class ReminderNoticeView : public FloatingNoticeCard
{
    Q_OBJECT
public:
    struct Fields
    {
        double messageFontSize = 13;
        double iconSize = 30;
        double summarySpacing = 10;
        double closeInset = 17;
        QString title;
        QString message;
        QString symbolName;
        double width = 320;
        double messageHeight = 36;
        QString confirmTitle;
        int snoozeMinutes = 9;
        bool isFirst = false;
        std::optional<HealthReminder> reminder;
        bool allowsDateChange = false;
        std::optional<double> editingDate;
        std::function<void(const NimboReminderResponse &)> respond;
    };

    ReminderNoticeView(Fields fields, const NoticeCardContext &context, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    NoticeText *titleText() const { return m_title; }
    NoticeText *messageText() const { return m_message; }
    ReminderSnoozeControl *snoozeControl() const { return m_snooze; }
    NoticeActionButton *confirmButton() const { return m_confirm; }
    NimboReminderDateEditor *dateEditor() const { return m_editor; }
    // Whether the snooze control and the confirm button share one row.
    bool actionsInRow() const { return m_actionsInRow; }
    // The foreground card's confirm button is its window's default button.
    void setAnswersReturn(bool answers);
    bool answersReturn() const { return !m_returnKey.isNull(); }

private:
    QWidget *makeSummary(const NoticeCardContext &context);
    QWidget *makeActions(const NoticeCardContext &context);

    Fields m_fields;
    NoticeText *m_title = nullptr;
    NoticeText *m_message = nullptr;
    ReminderSnoozeControl *m_snooze = nullptr;
    NoticeActionButton *m_confirm = nullptr;
    NimboReminderDateEditor *m_editor = nullptr;
    bool m_actionsInRow = true;
    QPointer<ReturnKeyAnswer> m_returnKey;
};
