#pragma once

#include "main/notices/CenteredReminderCard.h"
#include "main/notices/NimboReminderBackdrop.h"
#include "main/notices/NimboReminderResponse.h"
#include "main/notices/NimboSystemAction.h"
#include "main/notices/NoticeStyle.h"
#include "main/notices/ReminderNoticePanel.h"
#include "main/notices/ReminderNoticeStack.h"
#include "main/notices/SystemNotice.h"
#include "main/reminders/HealthReminder.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class ActiveWindow;
class AttentionBackdropView;
class Clock;
class DesktopAccessibility;
class DisplaySystem;
class GlobalEscapeMonitor;
class SpokenNotice;
class WindowEffects;
struct DisplayInfo;

// Shows due reminders and advance notices of system actions on the desktop,
// outside any cover: a floating notice panel in the top-right corner of one
// screen with the notice stack, or one reminder as a centred attention card
// over a dimmed or blurred full-screen backdrop. It shows what it is given,
// keeps the per-notice interface state, and reports the person's answers.
// Main thread only.
class NimboReminderPresenter : public QObject
{
    Q_OBJECT
public:
    using Response = NimboReminderResponse;
    using SystemResponse = NimboSystemNoticeResponse;
    using DateEditor = ReminderNoticeStack::DateEditor;
    // The Boolean says whether the answer was taken (it matters for postpone).
    using ResponseHandler = std::function<bool(const QUuid &, const Response &)>;
    using SystemResponseHandler = std::function<void(const NimboSystemNoticeOccurrence &, const SystemResponse &)>;

    // What the controller asked to show.
    struct Presentation
    {
        QList<HealthReminder> reminders;
        std::optional<quint32> screenID;
        // Present: the first reminder as the attention card over this backdrop.
        std::optional<NimboReminderBackdrop> backdropEffect;
        bool isPreview = false;
        int snoozeMinutes = 0;
        bool allowsDateChange = false;

        bool operator==(const Presentation &) const = default;
    };

    // Our windows stack in this order; the numbers keep the window levels'
    // relations: the notice panel floats, and goes between the backdrop and
    // the attention card while one shows.
    static constexpr int kFloatingLevel = 3;
    static constexpr int attentionBackdropLevel() { return 26; }

    NimboReminderPresenter(Clock &clock, DisplaySystem &displays, DesktopAccessibility *accessibility,
                           GlobalEscapeMonitor *escapeMonitor, WindowEffects *windowEffects, QObject *parent = nullptr);
    ~NimboReminderPresenter() override;
    // The desktop's active window: the keys go back to the window that had
    // them when an attention card took them, at a click beside the card
    // and when the card goes. Without it the card keeps them until then.
    void setActiveWindow(ActiveWindow *activeWindow) { m_activeWindow = activeWindow; }

    void showReminders(const QList<HealthReminder> &reminders, std::optional<quint32> screenID,
                       std::optional<NimboReminderBackdrop> backdrop, bool isPreview, int snoozeMinutes,
                       bool allowsDateChange, ResponseHandler onResponse);
    // Advance notices stay.
    void hideReminders();
    // True when at least one advance notice shows after the call.
    bool showSystemNotices(const QList<NimboSystemNoticeOccurrence> &occurrences, double at,
                           std::function<void()> beforeShowing, SystemResponseHandler onResponse);
    void hideSystemNotices();
    void render();
    // Takes everything off the screen and forgets the per-screen state; what
    // is shown is kept, so a later render shows it again.
    void closePanel();
    void respond(const Response &response, const QUuid &id);
    // Tells a screen reader what an answer did that the card's going does
    // not show.
    void say(const QString &text);

    // The reminder the person is looking at, and the same for due reminders only.
    std::optional<QUuid> displayedReminderID() const;
    std::optional<QUuid> firstLiveReminderID() const;

    const std::optional<Presentation> &presentation() const { return m_presentation; }
    const QList<SystemNotice> &countdowns() const { return m_countdowns; }
    const QSet<SystemNoticeKey> &dismissedCountdowns() const { return m_dismissedCountdowns; }
    const std::optional<DateEditor> &dateEditor() const { return m_dateEditor; }
    bool isExpanded() const { return m_isExpanded; }
    std::optional<QUuid> foregroundReminderID() const { return m_foregroundReminderID; }
    std::optional<quint32> displayID() const { return m_displayID; }
    bool hasResponseHandler() const { return bool(m_onResponse); }

    ReminderNoticePanel *panel() const { return m_panel; }
    ReminderNoticeStack *hosting() const { return m_hosting; }
    ReminderNoticePanel *backdrop() const { return m_backdrop; }
    AttentionBackdropView *backdropView() const;
    ReminderNoticePanel *attentionPanel() const { return m_attentionPanel; }
    CenteredReminderCard *attentionHost() const { return m_attentionHost; }
    int panelLevel() const { return m_panelLevel; }
    bool hasLocalEscapeMonitor() const { return m_localEscapeMonitor; }
    bool hasGlobalEscapeMonitor() const { return m_globalEscapeMonitor; }
    // How many redraws reached the panels (for tests of "no redraw").
    int renderCount() const { return m_renderCount; }

    // Sizes of the notice stack for a visible frame, and of the attention card
    // for a screen frame, in points.
    struct StackSizes
    {
        double width, heightLimit, messageHeight;
    };
    struct AttentionSizes
    {
        double cardWidth, heightLimit, messageHeight, panelWidth;
    };
    static StackSizes stackSizes(const QRect &visibleFrame);
    static AttentionSizes attentionSizes(const QRect &screenFrame);

    // Self-check: a notice card keeps its whole size however little height
    // it is offered, and a custom reminder's body makes both cards taller.
    static bool previewCardPreservesSize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAttention(const HealthReminder &reminder, const DisplayInfo &screen, const NimboReminderBackdrop &backdrop,
                       bool isPreview, int snoozeMinutes, bool allowsDateChange);
    void closeAttention();
    void followPlacedBackdrop();
    void installEscapeMonitors();
    void removeEscapeMonitors();
    void globalEscape();
    void closeNoticePanel();
    void restack();
    bool holdsReminder(const QUuid &id) const;
    bool editorOpenOn(const QUuid &id) const { return m_dateEditor && m_dateEditor->id == id; }
    NoticeCardContext cardContext() const;
    double now() const;

    Clock &m_clock;
    DisplaySystem &m_displays;
    DesktopAccessibility *m_accessibility;
    GlobalEscapeMonitor *m_escapeMonitor;
    WindowEffects *m_windowEffects;
    ActiveWindow *m_activeWindow = nullptr;
    // The window that had the keys before the attention card took them.
    std::optional<quint64> m_keysBefore;

    QList<SystemNotice> m_countdowns;
    QSet<SystemNoticeKey> m_dismissedCountdowns;
    QPointer<ReminderNoticePanel> m_panel;
    QPointer<ReminderNoticePanel> m_backdrop;
    // The display the backdrop's picture of the screen shows.
    QRect m_snapshotFrame;
    QPointer<ReminderNoticePanel> m_attentionPanel;
    QPointer<CenteredReminderCard> m_attentionHost;
    QPointer<ReminderNoticeStack> m_hosting;
    bool m_localEscapeMonitor = false;
    bool m_globalEscapeMonitor = false;
    std::optional<DateEditor> m_dateEditor;
    std::optional<Presentation> m_presentation;
    bool m_isExpanded = false;
    std::optional<QUuid> m_foregroundReminderID;
    ResponseHandler m_onResponse;
    std::optional<quint32> m_displayID;
    int m_panelLevel = kFloatingLevel;
    int m_renderCount = 0;
    std::unique_ptr<SpokenNotice> m_spoken;
};
