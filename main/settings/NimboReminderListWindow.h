#pragma once

#include "main/settings/HealthReminderEditor.h"
#include "main/settings/NimboReminderListContent.h"
#include "main/settings/NimboReminderListSnapshot.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class QDialog;

// The reminder list window: shows the snapshot its owner hands it, reports
// the user's requests, and offers the owner two sheets, a date sheet and the
// reminder editor. Closing only hides it, so the owner keeps one for good.
class NimboReminderListWindow : public QWidget
{
    Q_OBJECT
public:
    using Action = NimboReminderListAction;

    NimboReminderListWindow(Clock &clock, const NimboReminderListSnapshot &snapshot,
                            std::function<void(const Action &)> onAction);
    ~NimboReminderListWindow() override;

    NimboReminderListContent *content() const { return m_content; }
    const NimboReminderListSnapshot &snapshot() const { return m_content->snapshot(); }
    // The sheet attached to the window, if any.
    QDialog *attachedSheet() const;

    // Shows the date sheet starting at `initialDate` (seconds since
    // 2001-01-01 UTC). `onSave` decides: true closes the sheet, false keeps it
    // open. Nothing happens while the window is hidden or has a sheet.
    void presentDatePicker(double initialDate, std::function<bool(double)> onSave);

    // Shows the reminder editor as the window's sheet. Nothing happens while
    // the window is hidden, has a sheet, or an editor is open.
    void presentEditor(const HealthReminder &reminder, NimboReminderDelivery delivery, bool isNew,
                       bool allowsUnchangedPastDate, std::function<void(const HealthReminderEditor::Change &)> onEdit);
    // The editor attached now, if any.
    QPointer<HealthReminderEditor> editor;

    // Ends an attached sheet as cancelled, then hides the window.
    void closeList();

    // Fits the window's height to the content's measured height.
    void fitContent();
    std::optional<double> measuredHeight;
    // The content height the window takes for a measured height, given the
    // room on the screen (none without a screen) and the title bar's height.
    static int fittedContentHeight(double measured, std::optional<int> availableHeight, int chromeHeight,
                                   int minimumHeight = 90);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Clock &m_clock;
    NimboReminderListContent *m_content;
    bool m_watchesScreen = false;
};
