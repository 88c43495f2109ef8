#pragma once

#include "main/notices/NimboReminderResponse.h"
#include "main/notices/NoticeStyle.h"
#include "main/reminders/HealthReminder.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class NimboReminderDateEditor;
class NoticeText;
class ReminderSnoozeControl;

// The capsule button of the attention card: filled and contrasting when
// emphasized, a faint tint otherwise, outlined with increased contrast.
class CenteredReminderButton : public QAbstractButton
{
    Q_OBJECT
public:
    CenteredReminderButton(const QString &title, bool emphasized, const NoticeEnvironment &environment,
                           QWidget *parent = nullptr);

    bool isEmphasized() const { return m_emphasized; }
    bool drawsBorder() const { return m_environment.increasedContrast; }
    void setEnvironment(const NoticeEnvironment &environment);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_emphasized;
    NoticeEnvironment m_environment;
};

// One due reminder large and centred over the backdrop: badge, title and
// body, the snooze control and a confirm button (or the date editor while a
// date is chosen), and a close button. Every answer leaves through `respond`.
class CenteredReminderCard : public QWidget
{
    Q_OBJECT
public:
    struct Fields
    {
        HealthReminder reminder;
        bool isPreview = false;
        int snoozeMinutes = 9;
        double width = 460;
        double messageHeight = 180;
        bool allowsDateChange = false;
        std::optional<double> editingDate;
        std::function<void(const NimboReminderResponse &)> respond;
    };

    CenteredReminderCard(Fields fields, const NoticeCardContext &context, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    QWidget *surface() const { return m_surface; }
    NoticeText *titleText() const { return m_title; }
    NoticeText *bodyText() const { return m_body; }
    ReminderSnoozeControl *snoozeControl() const { return m_snooze; }
    CenteredReminderButton *confirmButton() const { return m_confirm; }
    QAbstractButton *closeButton() const { return m_close; }
    NimboReminderDateEditor *dateEditor() const { return m_editor; }
    bool actionsInRow() const { return m_actionsInRow; }
    // The surface's fill: a gradient unless transparency is reduced or contrast increased.
    bool drawsGradient() const;
    // The ink colour every text of the card starts from.
    QColor ink() const;
    // Takes the desktop's contrast and transparency where the card shows,
    // keeping what has the focus and a date being chosen.
    void followContrast(const NoticeEnvironment &environment);

    // The body's rounded outline in the card's coordinates: everything the
    // card shows but its shadows lies inside.
    QRegion outline() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QColor bodyColor() const;

    Fields m_fields;
    NoticeEnvironment m_environment;
    QWidget *m_surface = nullptr;
    NoticeText *m_title = nullptr;
    NoticeText *m_body = nullptr;
    ReminderSnoozeControl *m_snooze = nullptr;
    CenteredReminderButton *m_confirm = nullptr;
    QAbstractButton *m_close = nullptr;
    NimboReminderDateEditor *m_editor = nullptr;
    bool m_actionsInRow = true;
};
