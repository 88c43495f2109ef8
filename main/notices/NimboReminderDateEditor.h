#pragma once

#include "main/notices/NoticeStyle.h"

#include <QWidget>

#include <functional>
#include <optional>

class NimboDateTimePicker;
class NoticeActionButton;

// A date-and-time field with Cancel and Save, for moving a reminder to a
// later date. Nothing is selected until the person changes the field (or the
// owner selects a date); text that is no date selects nothing. Save (also
// the Return key) takes only a date later than now.
class NimboReminderDateEditor : public QWidget
{
    Q_OBJECT
public:
    // Dates are seconds since 2001-01-01 UTC.
    NimboReminderDateEditor(double initialDate, std::function<void()> onCancel, std::function<void(double)> onSave,
                            const NoticeCardContext &context, QWidget *parent = nullptr);

    std::optional<double> selection() const { return m_selection; }
    void select(double date);
    bool canSave() const;
    NimboDateTimePicker *picker() const { return m_picker; }
    NoticeActionButton *saveButton() const { return m_save; }
    NoticeActionButton *cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void save();

    NoticeCardContext m_context;
    std::function<void()> m_onCancel;
    std::function<void(double)> m_onSave;
    std::optional<double> m_selection;
    NimboDateTimePicker *m_picker = nullptr;
    NoticeActionButton *m_cancel = nullptr;
    NoticeActionButton *m_save = nullptr;
};
