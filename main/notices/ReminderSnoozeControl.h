#pragma once

#include "main/notices/NimboReminderResponse.h"
#include "main/notices/NoticeStyle.h"
#include "main/reminders/HealthReminder.h"

#include <QWidget>

#include <functional>
#include <optional>

class DesktopReminderActionsMenu;
class QAbstractButton;

// The snooze button joined to the further-actions chevron, on one rounded
// tint, outlined with increased contrast. Both answer through `respond`; they decide nothing themselves.
class ReminderSnoozeControl : public QWidget
{
    Q_OBJECT
public:
    ReminderSnoozeControl(int minutes, double height, double cornerRadius, const std::optional<HealthReminder> &reminder,
                          bool allowsDateChange, std::function<void(const NimboReminderResponse &)> respond,
                          const NoticeCardContext &context, QWidget *parent = nullptr);

    QAbstractButton *snoozeButton() const { return m_snooze; }
    DesktopReminderActionsMenu *actionsMenu() const { return m_menu; }
    // Outlined, its divider strong, while the desktop asks for more contrast.
    void setIncreasedContrast(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    bool m_dark;
    bool m_strong;
    QAbstractButton *m_snooze = nullptr;
    DesktopReminderActionsMenu *m_menu = nullptr;
};
