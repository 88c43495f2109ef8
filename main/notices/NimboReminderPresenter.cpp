/*
 * Shows reminders and system action countdowns in floating windows: a stack of cards at the top
 * right or, when a backdrop is given, the first reminder as a centred card over a covered display.
 * The show and hide calls change the held state and then call render(), which builds, updates or
 * closes the windows to match it. Answers to reminders and the Escape key meet in respond(), which
 * checks them against the current presentation. Countdown answers go from their view models
 * straight to the handler given with them. The display chosen is remembered until closePanel().
 */
#include "main/notices/NimboReminderPresenter.h"

#include "main/notices/AdvanceNoticeViewModel.h"
#include "main/notices/AttentionBackdropView.h"
#include "main/notices/CenteredReminderCard.h"
#include "main/notices/ReminderNoticePanel.h"
#include "main/shell/SpokenNotice.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/ActiveWindow.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/DesktopAccessibility.h"
#include "platform/DisplaySystem.h"
#include "platform/GlobalEscapeMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

NimboReminderPresenter::NimboReminderPresenter(Clock &clock, DisplaySystem &displays, DesktopAccessibility *accessibility,
                                               GlobalEscapeMonitor *escapeMonitor, WindowEffects *windowEffects,
                                               QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_displays(displays)
    , m_accessibility(accessibility)
    , m_escapeMonitor(escapeMonitor)
    , m_windowEffects(windowEffects)
{
    if (m_escapeMonitor)
        connect(m_escapeMonitor, &GlobalEscapeMonitor::escapePressed, this, &NimboReminderPresenter::globalEscape);
    // The attention card follows the desktop's contrast while it shows,
    // restyled where it is: rebuilt, it would lose the focus and a date being chosen.
    if (m_accessibility)
        connect(m_accessibility, &DesktopAccessibility::changed, this, [this] {
            if (m_attentionHost)
                m_attentionHost->followContrast(cardContext().environment);
        });
}

NimboReminderPresenter::~NimboReminderPresenter()
{
    // The event filter goes first, so no key reaches this object while its windows are being taken
    // down.
    removeEscapeMonitors();
    // Deleted at once rather than with deleteLater, as the event loop may not run again. The card
    // goes before the backdrop, which on xcb is the transient parent of its window.
    delete m_panel.data();
    delete m_attentionPanel.data();
    delete m_backdrop.data();
}

double NimboReminderPresenter::now() const { return Clock::referenceSeconds(m_clock.now()); }

NoticeCardContext NimboReminderPresenter::cardContext() const
{
    NoticeCardContext context;
    // The theme is judged by the window colour's lightness, from 0 to 255: 127 counts as dark and
    // 128 as light.
    context.environment.dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    context.environment.increasedContrast = m_accessibility && m_accessibility->increasesContrast();
    context.environment.reduceTransparency = m_accessibility && m_accessibility->reducesTransparency();
    context.environment.reduceMotion = NimboAccessibilityDisplayOptions::shared().shouldReduceMotion();
    // The function holds the clock and not the presenter, so a card waiting for its deletion can
    // still ask the time. The clock has to outlive the cards.
    Clock *clock = &m_clock;
    context.now = [clock] { return Clock::referenceSeconds(clock->now()); };
    return context;
}

AttentionBackdropView *NimboReminderPresenter::backdropView() const
{
    return m_backdrop ? qobject_cast<AttentionBackdropView *>(m_backdrop->content()) : nullptr;
}

// Fits the stack to the screen's free area, with lower bounds that keep the sizes positive. An
// area of 1920 by 1040 gives width 320, height limit 1016 and message height 160. One of 300 by
// 240 gives 252, 216 and 36, as 240 - 210 = 30 lies below the minimum of 36.
NimboReminderPresenter::StackSizes NimboReminderPresenter::stackSizes(const QRect &visible)
{
    const double w = visible.width(), h = visible.height();
    return {std::min(320.0, std::max(w - 48, 24.0)), std::max(h - 24, 1.0), std::max(36.0, std::min(160.0, h - 210))};
}

// Fits the centred card to the whole display. A frame of 1920 by 1080 gives card 460, limit 1048,
// message 180 and panel 540. One of 500 by 400 gives 388, 368, 36 and 468. The panel is 80 wider
// than the card.
NimboReminderPresenter::AttentionSizes NimboReminderPresenter::attentionSizes(const QRect &frame)
{
    const double card = std::min(460.0, std::max(double(frame.width()) - 112, 1.0));
    const double limit = std::max(double(frame.height()) - 32, 1.0);
    return {card, limit, std::max(36.0, std::min(180.0, limit - 340)), card + 80};
}

// ---- Hand-over -----------------------------------------------------------------

void NimboReminderPresenter::showReminders(const QList<HealthReminder> &reminders, std::optional<quint32> screenID,
                                           std::optional<NimboReminderBackdrop> backdrop, bool isPreview,
                                           int snoozeMinutes, bool allowsDateChange, ResponseHandler onResponse)
{
    // 1.
    m_onResponse = std::move(onResponse);
    // 2.
    Presentation next{reminders, screenID, backdrop, isPreview, snoozeMinutes, allowsDateChange};
    // An equal hand-over redraws nothing, which keeps the focus and a date being chosen. The new
    // handler is already in place by then, so later answers go to it.
    if (m_presentation && *m_presentation == next)
        return;
    // 3.
    if (m_presentation && m_presentation->isPreview != next.isPreview) {
        // Preview and real reminders do not share view state: the stack starts collapsed, with no
        // card known to be in front.
        m_isExpanded = false;
        m_foregroundReminderID.reset();
    }
    // 4.
    m_presentation = std::move(next);
    // 5.
    if (m_dateEditor) {
        const auto found = std::find_if(reminders.cbegin(), reminders.cend(),
                                        [&](const HealthReminder &r) { return r.id == m_dateEditor->id; });
        // An editor belongs to the window it was opened in. If it was opened in the stack and the
        // reminders now come with a backdrop, the kinds differ and it closes.
        const bool sameKind = backdrop.has_value() == bool(m_attentionPanel);
        if (!allowsDateChange || found == reminders.cend() || !found->canPostponeToDate() || !sameKind)
            m_dateEditor.reset();
    }
    // 6.
    render();
}

void NimboReminderPresenter::hideReminders()
{
    if (!m_presentation)
        return;
    // Countdowns are held apart from the presentation, so render() keeps the stack open for them
    // and closes everything when there are none.
    m_presentation.reset();
    m_onResponse = nullptr;
    m_dateEditor.reset();
    render();
}

void NimboReminderPresenter::hideSystemNotices()
{
    if (m_countdowns.isEmpty())
        return;
    // The closed notices in m_dismissedCountdowns are kept, so a countdown the person closed does
    // not come back with the next showSystemNotices().
    m_countdowns.clear();
    render();
}

bool NimboReminderPresenter::showSystemNotices(const QList<NimboSystemNoticeOccurrence> &occurrences, double at,
                                               std::function<void()> beforeShowing, SystemResponseHandler onResponse)
{
    // 1. Closed notices that are over are forgotten.
    m_dismissedCountdowns.removeIf([at](const SystemNoticeKey &key) { return !(key.date > at); });
    // 2, 3.
    QList<NimboSystemNoticeOccurrence> candidates;
    for (const NimboSystemNoticeOccurrence &o : occurrences)
        if (o.date > at && !m_dismissedCountdowns.contains({o.ruleID, o.date}))
            candidates.append(o);
    // The soonest action comes first, and its title becomes the window's title. Equal dates are
    // ordered by the rule's id as text, so the result does not depend on the order of the input.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.ruleID.toString(QUuid::WithoutBraces).toUpper() < b.ruleID.toString(QUuid::WithoutBraces).toUpper();
    });
    // 4.
    QList<SystemNotice> next;
    QPointer<NimboReminderPresenter> self(this);
    for (const NimboSystemNoticeOccurrence &occurrence : std::as_const(candidates)) {
        const SystemNoticeKey key{occurrence.ruleID, occurrence.date};
        // A countdown with the same rule, date and action keeps its running model. That model goes
        // on answering through the handler it was made with; onResponse reaches just the models
        // created in this call. A changed action gets a new model.
        const auto kept = std::find_if(m_countdowns.cbegin(), m_countdowns.cend(), [&](const SystemNotice &n) {
            return n.id == key && n.model && n.model->action() == occurrence.action;
        });
        if (kept != m_countdowns.cend()) {
            next.append(*kept);
            continue;
        }
        auto answer = onResponse;
        auto model = std::make_shared<AdvanceNoticeViewModel>(
            occurrence.action, occurrence.date, m_clock,
            [answer, occurrence](int minutes) {
                if (answer)
                    answer(occurrence, {SystemResponse::Kind::snooze, minutes});
            },
            [answer, occurrence] {
                if (answer)
                    answer(occurrence, {SystemResponse::Kind::skip, 0});
            },
            [] {},
            [self, answer, occurrence, key] {
                // The key is recorded before the answer goes out: the handler may call
                // showSystemNotices() again at once, and the notice just closed must be left out
                // then.
                if (self)
                    self->m_dismissedCountdowns.insert(key);
                if (answer)
                    answer(occurrence, {SystemResponse::Kind::dismiss, 0});
            });
        next.append({key, std::move(model)});
    }
    // 5.
    if (!next.isEmpty() && beforeShowing)
        beforeShowing();
    // 6.
    if (next != m_countdowns) {
        // An unchanged list skips the redraw. beforeShowing has run even so, on each call that has
        // something to show.
        m_countdowns = std::move(next);
        render();
    }
    // 7.
    return !m_countdowns.isEmpty();
}

// ---- Redrawing --------------------------------------------------------------------

void NimboReminderPresenter::render()
{
    // 1.
    std::optional<HealthReminder> attention;
    // Only the first reminder gets the centred card. The others are not put in the stack
    // meanwhile, so beside it the stack holds nothing but countdowns.
    if (m_presentation && m_presentation->backdropEffect && !m_presentation->reminders.isEmpty())
        attention = m_presentation->reminders.first();
    const QList<HealthReminder> stackReminders =
        attention || !m_presentation ? QList<HealthReminder>() : m_presentation->reminders;
    const int total = int(stackReminders.size() + m_countdowns.size());
    // 2.
    if (total == 0 && !attention) {
        closePanel();
        return;
    }
    // 3.
    const std::optional<quint32> target = m_displayID ? m_displayID : (m_presentation ? m_presentation->screenID : std::nullopt);
    // The display already in use comes before the one the presentation names, so open cards do not
    // jump when new reminders arrive. A display that is no longer found gives way to the main one.
    std::optional<DisplayInfo> screen;
    if (target)
        screen = m_displays.display(*target);
    if (!screen)
        screen = m_displays.mainDisplay();
    if (!screen) {
        closePanel();
        return;
    }
    // Remembered for the following redraws. closePanel() forgets it, and the next presentation can
    // choose its own display again.
    m_displayID = screen->id;
    ++m_renderCount;
    // 4.
    if (attention)
        showAttention(*attention, *screen, *m_presentation->backdropEffect, m_presentation->isPreview,
                      m_presentation->snoozeMinutes, m_presentation->allowsDateChange);
    else
        closeAttention();
    // 5.
    installEscapeMonitors();
    // 6.
    if (total == 0) {
        // The centred card stands alone, so the stack's window goes while the backdrop, the card
        // and the Escape watch stay.
        closeNoticePanel();
        restack();
        return;
    }
    // 7.
    if (total == 1)
        m_isExpanded = false;
    // 8.
    const StackSizes sizes = stackSizes(screen->visibleFrame);
    // 9.
    QPointer<NimboReminderPresenter> self(this);
    // The callbacks below hold a QPointer because a card may call them after the presenter is
    // gone.
    ReminderNoticeStack::Model model;
    model.countdowns = m_countdowns;
    model.reminders = stackReminders;
    model.width = sizes.width;
    model.heightLimit = sizes.heightLimit;
    model.messageHeight = sizes.messageHeight;
    model.showsOutline = true;
    model.isPreview = m_presentation && m_presentation->isPreview;
    model.snoozeMinutes = m_presentation ? m_presentation->snoozeMinutes : 0;
    model.allowsDateChange = m_presentation && m_presentation->allowsDateChange;
    // The open editor is part of the model, so a redraw for another reason, such as a new
    // countdown, does not close it.
    model.dateEditor = m_dateEditor;
    model.expanded = m_isExpanded;
    model.onExpand = [self] {
        if (!self)
            return;
        self->m_isExpanded = !self->m_isExpanded;
        self->render();
    };
    // The stack reports which reminder lies in front. It is only noted, without a redraw, and
    // tells displayedReminderID() which one Escape should dismiss.
    model.onForegroundChange = [self](std::optional<QUuid> id) {
        if (self)
            self->m_foregroundReminderID = id;
    };
    model.onResponse = [self](const QUuid &id, const Response &response) {
        if (self)
            self->respond(response, id);
    };
    // 10.
    if (!m_panel) {
        m_panel = new ReminderNoticePanel;
        m_panel->setShapedWithoutCompositor(m_windowEffects);
        // winId() makes the native window now; before that windowHandle() is null, and the
        // floating level has to be set before the window first shows.
        m_panel->winId();
        m_displays.showFloating(m_panel->windowHandle(), DisplaySystem::FloatingLevel::aboveWindows, false);
    }
    // 11.
    m_panel->setWindowTitle(!m_countdowns.isEmpty() && m_countdowns.first().model
                                ? NimboSystemActions::title(m_countdowns.first().model->action())
                                : stackReminders.first().displayTitle());
    // 13.
    m_panelLevel = attention ? attentionBackdropLevel() + 1 : kFloatingLevel;
    // 14.
    const NoticeCardContext context = cardContext();
    // The stack widget is kept between redraws and given a new model, unlike the centred card,
    // which is made anew each time.
    if (!m_hosting) {
        m_hosting = new ReminderNoticeStack(context);
        m_panel->setContent(m_hosting);
    }
    m_hosting->setModel(std::move(model), context);
    // 15.
    const int width = int(std::lround(sizes.width));
    // The height is asked for after setModel(), since it depends on the cards. An ideal height of
    // 1400 under a limit of 1016 gives 1016, and the result is at least 1.
    const int height = int(std::lround(std::min(sizes.heightLimit, std::max(double(m_hosting->idealHeight()), 1.0))));
    // 16.
    const QRect visible = screen->visibleFrame;
    // Twelve pixels in from the top and right edges: a 320 wide stack on an area 1920 wide from x
    // = 0 starts at x = 1588.
    m_panel->setGeometry(visible.x() + visible.width() - width - 12, visible.y() + 12, width, height);
    // 17.
    if (!m_panel->isVisible())
        m_panel->orderFront();
    restack();
}

void NimboReminderPresenter::restack()
{
    // The attention card above the countdown cards above the backdrop.
    if (m_backdrop && m_backdrop->isVisible())
        m_backdrop->raise();
    // Every raise puts its window over those raised before it, so the calls run from the bottom
    // window to the top one.
    if (m_panel && m_panel->isVisible())
        m_panel->raise();
    if (m_attentionPanel && m_attentionPanel->isVisible())
        m_attentionPanel->raise();
}

// Closes the stack alone. The date editor, the display and the Escape watch are left, as the
// centred card may still need them.
void NimboReminderPresenter::closeNoticePanel()
{
    if (m_panel) {
        m_panel->orderOut();
        // A click inside the panel may have led here, so the widgets must live until that call has
        // returned.
        m_panel->deleteLater();
    }
    // Cleared by hand, because until the deferred deletion a QPointer still points to the old
    // panel, and the next render() would go on using it.
    m_panel = nullptr;
    m_hosting = nullptr;
    m_isExpanded = false;
    m_foregroundReminderID.reset();
}

// Ends the whole presentation, windows and view state alike. m_presentation and m_countdowns are
// not touched: render() also comes here when no display is found, and a later redraw can show them
// again.
void NimboReminderPresenter::closePanel()
{
    m_dateEditor.reset();
    removeEscapeMonitors();
    m_displayID.reset();
    m_isExpanded = false;
    m_foregroundReminderID.reset();
    if (m_panel) {
        m_panel->orderOut();
        m_panel->deleteLater();
    }
    closeAttention();
    m_panel = nullptr;
    m_hosting = nullptr;
}

// ---- The attention presentation -----------------------------------------------------

void NimboReminderPresenter::showAttention(const HealthReminder &reminder, const DisplayInfo &screen,
                                           const NimboReminderBackdrop &backdrop, bool isPreview, int snoozeMinutes,
                                           bool allowsDateChange)
{
    // The whole frame is used here, not the visible area the stack keeps to, so the backdrop
    // covers the desktop's own bars too.
    const QRect frame = screen.frame;
    // 1, 2.
    if (!m_backdrop) {
        m_backdrop = new ReminderNoticePanel;
        m_backdrop->winId();
        m_displays.showFloating(m_backdrop->windowHandle(), DisplaySystem::FloatingLevel::aboveEverything, false);
        if (m_displays.placesFloatingWindowsItself())
            followPlacedBackdrop();
    }
    // A panel just made has no content yet, so the cast gives null and the view is created. Later
    // redraws change the existing view.
    auto *view = qobject_cast<AttentionBackdropView *>(m_backdrop->content());
    const bool created = !view;
    if (created) {
        view = new AttentionBackdropView(m_accessibility, m_windowEffects);
        m_backdrop->setContent(view);
    }
    // Without a compositor a translucent window shows black: the dimmed
    // screen is drawn from a picture taken before the backdrop shows there,
    // and again when it moves to another display.
    if (m_windowEffects && !m_windowEffects->isCompositing() && (created || m_snapshotFrame != frame)) {
        view->setSnapshot(m_displays.grabDisplay(screen));
        m_snapshotFrame = frame;
    }
    view->setBackdrop(backdrop);
    // 3. Clicks on the backdrop do not reach the windows below.
    m_backdrop->setGeometry(frame);
    if (!m_backdrop->isVisible())
        m_backdrop->orderFront();
    // 4, 5.
    const AttentionSizes sizes = attentionSizes(frame);
    std::optional<double> editing;
    // The card below is new on every redraw, so the editor's starting date is handed on to open it
    // again in the new card.
    if (editorOpenOn(reminder.id))
        editing = m_dateEditor->initialDate;
    // 6.
    QPointer<NimboReminderPresenter> self(this);
    const QUuid id = reminder.id;
    CenteredReminderCard::Fields fields;
    fields.reminder = reminder;
    fields.isPreview = isPreview;
    fields.snoozeMinutes = snoozeMinutes;
    fields.width = sizes.cardWidth;
    fields.messageHeight = sizes.messageHeight;
    fields.allowsDateChange = allowsDateChange;
    fields.editingDate = editing;
    fields.respond = [self, id](const Response &response) {
        if (self)
            self->respond(response, id);
    };
    // 7, 8.
    if (!m_attentionPanel) {
        if (m_activeWindow) {
            // The active window is noted before the card's panel exists, because the card is about
            // to take the keys. Redraws skip this, or the card itself could be noted as the window
            // to return to.
            m_activeWindow->refresh();
            const std::optional<ActiveWindow::Window> active = m_activeWindow->current();
            m_keysBefore = active ? std::optional(active->id) : std::nullopt;
        }
        m_attentionPanel = new ReminderNoticePanel;
        m_attentionPanel->setShapedWithoutCompositor(m_windowEffects);
        // A plain pointer is enough here: the panel holds this function itself. The outline is
        // moved by the card's position, as the card need not start at the panel's corner.
        ReminderNoticePanel *panel = m_attentionPanel;
        m_attentionPanel->setShape([panel] {
            const auto *card = qobject_cast<const CenteredReminderCard *>(panel->content());
            return card ? card->outline().translated(card->pos()) : QRegion();
        });
        m_attentionPanel->winId();
        // Window managers keep a transient window above its parent: a click
        // on the backdrop raises it and then the card with it.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            m_attentionPanel->windowHandle()->setTransientParent(m_backdrop->windowHandle());
        m_displays.showFloating(m_attentionPanel->windowHandle(), DisplaySystem::FloatingLevel::aboveEverything, true);
    }
    // Else the backdrop may lie above the card, dimming it and taking its clicks.
    m_displays.showBeneath(m_backdrop->windowHandle(), m_attentionPanel->windowHandle());
    m_attentionPanel->setWindowTitle(reminder.displayTitle());
    // 9.
    auto *card = new CenteredReminderCard(std::move(fields), cardContext());
    // The new card replaces the one before it, and m_attentionHost must follow, as contrast
    // changes are sent to it.
    m_attentionPanel->setContent(card);
    m_attentionHost = card;
    // 10, 11.
    const int panelWidth = int(std::lround(sizes.panelWidth));
    // The height is asked of the card at the panel's full width, then held between 1 and the
    // limit, so a long message cannot push the panel off the display.
    const int panelHeight = int(std::lround(std::min(sizes.heightLimit, std::max(double(card->heightForWidth(panelWidth)), 1.0))));
    // A panel of 540 by 400 on a frame of 1920 by 1080 at (0, 0) lies at (690, 340). On a display
    // starting at x = 1920 it lies at x = 2610, which the branch below turns back into 690 within
    // the panel.
    const QRect cardFrame(frame.x() + (frame.width() - panelWidth) / 2, frame.y() + (frame.height() - panelHeight) / 2,
                          panelWidth, panelHeight);
    if (m_displays.placesFloatingWindowsItself()) {
        // The compositor puts the panel somewhere over the backdrop (GNOME:
        // a third of the way down): as large as the backdrop, it has only
        // one place, and the card lies in its middle.
        m_attentionPanel->setContentFrame(cardFrame.translated(-frame.topLeft()));
        m_attentionPanel->setGeometry(frame);
    } else {
        m_attentionPanel->setContentFrame(QRect());
        m_attentionPanel->setGeometry(cardFrame);
    }
    // 12.
    if (!m_attentionPanel->isVisible())
        m_attentionPanel->makeKeyAndOrderFront();
}

void NimboReminderPresenter::followPlacedBackdrop()
{
    // The compositor puts the backdrop on the display it likes (GNOME: the
    // pointer's), which the program cannot tell beforehand: shown there, the
    // backdrop and the card are made anew for that display, a size that fits
    // it and a card in its middle.
    QWindow *window = m_backdrop->windowHandle();
    // A closed backdrop lives on until its deferred deletion and may still send this signal.
    // Comparing the window with the current backdrop's leaves such late signals out.
    connect(window, &QWindow::screenChanged, this, [this, window](QScreen *placed) {
        if (!placed || !m_backdrop || m_backdrop->windowHandle() != window || !m_backdrop->isVisible())
            return;
        for (const DisplayInfo &display : m_displays.displays())
            if (display.screenName == placed->name() && m_displayID != display.id) {
                // The display is set before render(), which prefers it to the presentation's own.
                // It also ends the chain: the new backdrop arriving on this display finds the ids
                // equal and does nothing.
                m_displayID = display.id;
                // The windows must be gone before render(), which would otherwise reuse the
                // backdrop and the panel made for the other display. Their deletion is deferred,
                // so the window sending this signal survives the call.
                closeAttention();
                render();
                return;
            }
    });
}

void NimboReminderPresenter::closeAttention()
{
    if (m_attentionPanel) {
        m_attentionPanel->orderOut();
        m_attentionPanel->deleteLater();
        // A compositor that gave the card the keys may leave them with no
        // window once it goes (sway: with the workspace). Asked once the
        // card's surfaces are gone, which would otherwise take them along.
        if (m_activeWindow && m_keysBefore) {
            QPointer<NimboReminderPresenter> self(this);
            // The window id is copied into the timer because m_keysBefore is reset below. If a new
            // card is up when the timer fires, the keys stay with that one.
            QTimer::singleShot(0, this, [self, keys = *m_keysBefore] {
                if (self && self->m_activeWindow && !self->m_attentionPanel)
                    self->m_activeWindow->activate(ActiveWindow::Window{keys, 0, {}});
            });
        }
    }
    m_keysBefore.reset();
    if (m_backdrop) {
        m_backdrop->orderOut();
        m_backdrop->deleteLater();
    }
    m_attentionPanel = nullptr;
    m_attentionHost = nullptr;
    m_backdrop = nullptr;
}

// ---- Answers -------------------------------------------------------------------------

bool NimboReminderPresenter::holdsReminder(const QUuid &id) const
{
    return m_presentation && std::any_of(m_presentation->reminders.cbegin(), m_presentation->reminders.cend(),
                                         [&](const HealthReminder &r) { return r.id == id; });
}

// Carries out one answer for one reminder. Dates are handled here through m_dateEditor, and the
// rest goes to the handler. An answered reminder is not taken off the screen here: the handler's
// owner does that by calling showReminders() or hideReminders(). An answer for a reminder no
// longer held is dropped.
void NimboReminderPresenter::respond(const Response &response, const QUuid &id)
{
    // 1. The controller's callback may hand over new reminders before this
    //    returns; the answer is judged by the presentation read here.
    if (!holdsReminder(id))
        return;
    // A copy, since the handler may replace or clear m_presentation while this method still needs
    // it.
    const Presentation presentation = *m_presentation;
    const HealthReminder reminder = *std::find_if(presentation.reminders.cbegin(), presentation.reminders.cend(),
                                                  [&](const HealthReminder &r) { return r.id == id; });
    // 2.
    switch (response.kind) {
    case Response::Kind::chooseDate: {
        // One editor at a time: a second request is ignored, even for another reminder, until the
        // first is closed.
        if (m_dateEditor || !presentation.allowsDateChange)
            return;
        // The editor opens on tomorrow at the reminder's own time. A reminder that yields no such
        // date gets no editor.
        const auto date = reminder.tomorrowAtReminderTime(now(), CalendarMath());
        if (!date)
            return;
        m_dateEditor = DateEditor{id, *date};
        render();
        // render() asks for the keys only when the centred card was not yet visible, and never for
        // the stack. The editor needs typing, so its window is brought forward here.
        if (m_attentionPanel)
            m_attentionPanel->makeKeyAndOrderFront();
        else if (m_panel)
            m_panel->makeKeyAndOrderFront();
        return;
    }
    case Response::Kind::cancelDate:
        if (editorOpenOn(id)) {
            m_dateEditor.reset();
            render();
        }
        return;
    case Response::Kind::postpone: {
        if (!presentation.allowsDateChange || !reminder.canPostponeToDate() || !m_onResponse)
            return;
        // The handler is copied before the call, as it may lead to hideReminders(), which clears
        // m_onResponse while the function is still running.
        const ResponseHandler handler = m_onResponse;
        // A false result means the date was not taken, and the editor stays open for another try.
        // The editor is looked up after the call, because the handler may already have closed it
        // through a new hand-over.
        if (handler(id, response) && editorOpenOn(id)) {
            m_dateEditor.reset();
            render();
        }
        return;
    }
    case Response::Kind::snooze:
    case Response::Kind::confirm:
    case Response::Kind::skipToday:
    case Response::Kind::dismiss: {
        // The editor is closed before the handler runs, so a redraw caused by the handler no
        // longer shows it.
        const bool cleared = editorOpenOn(id);
        if (cleared)
            m_dateEditor.reset();
        if (m_onResponse) {
            const ResponseHandler handler = m_onResponse;
            handler(id, response);
        }
        // Without this the closed editor would stay on screen if the handler hands over nothing
        // new. With no editor closed there is nothing to redraw here.
        if (cleared)
            render();
        return;
    }
    }
}

void NimboReminderPresenter::say(const QString &text)
{
    if (!m_spoken)
        m_spoken = std::make_unique<SpokenNotice>();
    m_spoken->say(text);
}

std::optional<QUuid> NimboReminderPresenter::displayedReminderID() const
{
    // The centred card comes before the stack: while it shows, Escape is meant for its reminder,
    // even with countdown cards open as well.
    if (m_attentionPanel && m_attentionPanel->isVisible()) {
        if (!m_presentation || m_presentation->reminders.isEmpty())
            return std::nullopt;
        return m_presentation->reminders.first().id;
    }
    // The noted id can be out of date, as a new hand-over may have dropped that reminder; it
    // counts only while the presentation still holds it. A stack of countdowns alone gives no id.
    if (m_panel && m_panel->isVisible() && m_foregroundReminderID && holdsReminder(*m_foregroundReminderID))
        return m_foregroundReminderID;
    return std::nullopt;
}

std::optional<QUuid> NimboReminderPresenter::firstLiveReminderID() const
{
    // A preview is not a real reminder and is never reported as live.
    if (!m_presentation || m_presentation->isPreview)
        return std::nullopt;
    return displayedReminderID();
}

// ---- The Escape key -------------------------------------------------------------------

namespace {
// Escape alone: no auto-repeat and none of Shift, Control, Alt and Meta.
bool isEscape(const QKeyEvent *key)
{
    // Modifiers outside this set, such as the keypad flag, do not stop Escape from counting.
    constexpr Qt::KeyboardModifiers blocking = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return key->key() == Qt::Key_Escape && !key->isAutoRepeat() && !(key->modifiers() & blocking);
}
} // namespace

void NimboReminderPresenter::installEscapeMonitors()
{
    // render() calls this on every redraw that shows something. The flag keeps the global monitor
    // from being started more than once.
    if (m_localEscapeMonitor)
        return;
    qApp->installEventFilter(this);
    m_localEscapeMonitor = true;
    // Keys of other applications only where the session lets us watch them.
    if (m_escapeMonitor && m_escapeMonitor->isAvailable())
        m_globalEscapeMonitor = m_escapeMonitor->start();
}

void NimboReminderPresenter::removeEscapeMonitors()
{
    // qApp is null once the application object is gone, which can be the case when the destructor
    // comes here.
    if (m_localEscapeMonitor && qApp)
        qApp->removeEventFilter(this);
    m_localEscapeMonitor = false;
    // The monitor is stopped only if start() succeeded, so a watch this presenter did not begin is
    // not ended by it.
    if (m_globalEscapeMonitor && m_escapeMonitor)
        m_escapeMonitor->stop();
    m_globalEscapeMonitor = false;
}

// Every key-down of our own windows passes here once, on its way to the
// window (the widgets' share of the same press is not looked at again).
bool NimboReminderPresenter::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the backdrop may raise it over the card: the card comes back on top.
    if (event->type() == QEvent::MouseButtonPress && m_backdrop && watched == m_backdrop->windowHandle()) {
        // The restacking waits until this press has been dealt with, since the raise it causes
        // comes after the filter. The press itself is passed on.
        QPointer<NimboReminderPresenter> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->restack();
            // The click was meant for the window beneath (the user's own, on
            // the dimmed display): it gets the keys back where the desktop
            // allows; else the card takes them.
            if (self->m_activeWindow && self->m_keysBefore
                && self->m_activeWindow->activate(ActiveWindow::Window{*self->m_keysBefore, 0, {}}))
                return;
            if (self->m_attentionPanel && self->m_attentionPanel->isVisible())
                self->m_attentionPanel->makeKeyAndOrderFront();
        });
        return false;
    }
    // isWindowType() is true for a QWindow alone, which skips the widgets' copies of the key and
    // makes the cast to QWindow below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isEscape(key))
        return false;
    auto *window = static_cast<QWindow *>(watched);
    // An open menu or list (the snooze lengths, a picker's list) takes its
    // own Escape and closes; the reminder stays up.
    if (window->type() == Qt::Popup)
        return false;
    const QWindow *attention = m_attentionPanel ? m_attentionPanel->windowHandle() : nullptr;
    const QWindow *notice = m_panel ? m_panel->windowHandle() : nullptr;
    // While a date is being chosen, Escape goes back one step and the reminder stays. Pressed in
    // another window of the program, it is left to that window.
    if (m_dateEditor) {
        if (!window || (window != attention && window != notice))
            return false;
        respond(Response::cancelDate(), m_dateEditor->id);
        return true;
    }
    const auto displayed = displayedReminderID();
    if (!displayed)
        return false;
    // Both facts are taken before respond(), whose handler may close the windows they are about.
    const bool attentionVisible = m_attentionPanel && m_attentionPanel->isVisible();
    const bool fromNotice = window == notice;
    respond(Response::dismiss(), *displayed);
    // The key is used up if the centred card was showing or the key came from the stack. With just
    // the stack open, Escape in another window of the program dismisses the reminder and still
    // reaches that window.
    return attentionVisible || fromNotice;
}

void NimboReminderPresenter::globalEscape()
{
    // A key typed into our own windows is the local monitor's.
    if (QGuiApplication::focusWindow() || m_dateEditor)
        return;
    // Reached only with no date editor open, so an Escape typed in another application cannot
    // throw away a date being chosen.
    if (const auto displayed = displayedReminderID())
        respond(Response::dismiss(), *displayed);
}
