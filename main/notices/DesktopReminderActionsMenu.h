#pragma once

#include "main/notices/NimboReminderResponse.h"
#include "main/reminders/HealthReminder.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class QMenu;

// The chevron beside a snooze button: a menu of further answers (other snooze
// lengths, tomorrow at the reminder's time, a chosen date, skip today or
// never again), placed by hand below the button and kept on the screen.
class DesktopReminderActionsMenu : public QAbstractButton
{
    Q_OBJECT
public:
    using Respond = std::function<void(const NimboReminderResponse &)>;

    DesktopReminderActionsMenu(double width, double height, bool dark, QWidget *parent = nullptr);

    // Copied in on every redraw, so the menu acts on the latest values.
    std::optional<HealthReminder> reminder;
    bool allowsDateChange = false;
    Respond respond;
    std::function<double()> now;

    // The menu as showActions would open it; the caller owns it.
    QMenu *buildMenu();
    // Top-left corner of a menu of `menu` size for a button at `button`
    // (global coordinates) inside the screen's `visible` area.
    static QPoint menuPosition(const QRect &button, const QRect &visible, const QSize &menu);
    // The title of a snooze preset: minutes below an hour or off the hour, else hours.
    static QString presetTitle(int minutes);

    void showActions();
    void selectAction(QAction *action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addAction(QMenu *menu, const QString &title, const NimboReminderResponse &response);

    bool m_dark = false;
};
