#include "covers/CoversTestSupport.h"
#include "main/Nimbrella.h"
#include "main/cards/NimboAgendaClosePanel.h"
#include "main/cards/NimboAgendaStore.h"
#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/notices/NimboReminderToast.h"
#include "main/reminders/HealthReminder.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeAgendaSource.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QToolButton>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class AgendaTestPlatform : public CoversTestPlatform
{
public:
    AgendaTestPlatform()
    {
        auto source = std::make_unique<FakeAgendaSource>();
        fakeAgenda = source.get();
        m_agendaSource = std::move(source);
    }
    FakeAgendaSource *fakeAgenda = nullptr;
};

class AgendaPresentationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
        first = addDisplay(QRect(0, 0, 1920, 1080), false);
        second = addDisplay(QRect(1920, 0, 1440, 900), true);
        platform.fakeDisplays->setMain(second);
        FakeAgendaSource &source = *platform.fakeAgenda;
        source.setAccess(AgendaSource::Kind::events, AgendaSource::Access::granted);
        source.setAccess(AgendaSource::Kind::todos, AgendaSource::Access::granted);
        source.setCalendars(AgendaSource::Kind::events, {{"work", "Work", ""}});
        // Eight events later today.
        const double now = Clock::referenceSeconds(platform.clock().now());
        QList<AgendaSource::Event> events;
        for (int i = 0; i < 8; ++i)
            events.append({QStringLiteral("e%1").arg(i), "work", "Work", QStringLiteral("Meeting %1").arg(i + 1),
                           now + 600 + i * 1200, now + 1200 + i * 1200, false, false});
        source.setEvents(events);
        controller = std::make_unique<Nimbrella>(platform, QStringList());
        controller->terminateProcess = [] {};
        NimboAgendaPreferences preferences;
        preferences.enabled = true;
        preferences.calendarIDs = QSet<QString>{"work"};
        preferences.showReminders = false;
        controller->agenda().setPreferences(preferences);
    }
    void TearDown() override
    {
        controller.reset();
        QCoreApplication::processEvents();
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    }
    quint32 addDisplay(const QRect &frame, bool main)
    {
        DisplayInfo info;
        info.name = QStringLiteral("Screen");
        info.frame = frame;
        info.visibleFrame = frame;
        info.main = main;
        return platform.fakeDisplays->addDisplay(info);
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            controller->agenda().waitForReads();
        }
    }
    NimboAgendaView *card(quint32 display, NimboAgendaKind kind = NimboAgendaKind::events)
    {
        CoverWindow *cover = controller->covers.value(display);
        NimboCoverAgendaCards *cards = cover ? NimboCoverAgendaCards::existing(cover) : nullptr;
        return cards ? cards->view(kind) : nullptr;
    }

    AgendaTestPlatform platform;
    std::unique_ptr<Nimbrella> controller;
    quint32 first = 0, second = 0;
};

} // namespace

TEST_F(AgendaPresentationTest, TheMainDisplayShowsSixRowsAndTheRestCounted)
{
    controller->toggleAllDisplays();
    settle();
    ASSERT_EQ(controller->covers.size(), 2);
    EXPECT_FALSE(card(first));
    NimboAgendaView *events = card(second);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->shownRowCount(), 6);
    ASSERT_TRUE(events->overflowControl());
    EXPECT_EQ(events->overflowControl()->text(), L("还有 %@ 项", QStringLiteral("2")));
    EXPECT_TRUE(controller->agenda().isPresentationTimerActive());
    // The card stays clear of the cover's edges, in the top-right corner.
    const QRect frame(events->mapToGlobal(QPoint(0, 0)), events->size());
    EXPECT_EQ(frame.right() + 1, 1920 + 1440 - 24);
    EXPECT_EQ(frame.top(), 24);

    // Expanding lists every row; collapsing comes back. Assistive tools hear
    // which of the two the button does; the button outlives its own click.
    SettingsAccessibility::install();
    auto expandedState = [](QPushButton *button) {
        const QAccessible::State state = QAccessible::queryAccessibleInterface(button)->state();
        return state.expandable ? std::optional<bool>(state.expanded && !state.collapsed) : std::nullopt;
    };
    EXPECT_EQ(expandedState(events->overflowControl()), false);
    QPointer<QPushButton> clicked = events->overflowControl();
    clicked->click();
    EXPECT_TRUE(clicked) << "rebuilt inside its own click";
    settle();
    events = card(second);
    ASSERT_TRUE(events && events->scroll());
    EXPECT_EQ(events->shownRowCount(), 8);
    EXPECT_EQ(events->overflowControl()->text(), L("收起"));
    EXPECT_EQ(expandedState(events->overflowControl()), true);

    // Closing the card on a live cover with the global look switches it off.
    NimboAgendaClosePanel *close = NimboCoverAgendaCards::existing(controller->covers.value(second))->closePanel(NimboAgendaKind::events);
    ASSERT_TRUE(close);
    close->closeAgenda();
    settle();
    EXPECT_FALSE(controller->agenda().preferences().showEvents);
    EXPECT_FALSE(card(second));
    EXPECT_FALSE(controller->agenda().isPresentationTimerActive());
}

TEST_F(AgendaPresentationTest, ReminderCardsArrivingInItsCornerMakeTheAgendaGiveThemRoom)
{
    // A short main display, where the agenda and the reminder cards share the top-right corner.
    const quint32 small = addDisplay(QRect(3360, 0, 1024, 420), true);
    platform.fakeDisplays->setMain(small);
    controller->pointerLocation = [] { return QPoint(3360 + 500, 200); };
    controller->toggleAllDisplays();
    settle();
    NimboAgendaView *events = card(small);
    ASSERT_TRUE(events);
    const int alone = events->height();

    // A reminder card comes into that corner: the agenda is laid out again around it.
    NimboReminderToast::Item item;
    item.reminder = HealthReminder::newCustomReminder(Clock::referenceSeconds(platform.clock().now()));
    item.reminder.title = QStringLiteral("Stretch");
    controller->showReminderToasts({item});
    settle();
    ASSERT_TRUE(controller->reminderLayoutCorners.contains(platform.fakeDisplays->display(small)->identifier));
    events = card(small);
    ASSERT_TRUE(events);
    EXPECT_LT(events->height(), alone);
    const QRect shared(events->mapToGlobal(QPoint(0, 0)), events->size());
    // The same corners again: nothing moves.
    controller->showReminderToasts({item});
    settle();
    events = card(small);
    ASSERT_TRUE(events);
    EXPECT_EQ(QRect(events->mapToGlobal(QPoint(0, 0)), events->size()), shared);

    // The last reminder card goes: the agenda takes the corner back at once.
    controller->dismissReminderToasts(false);
    settle();
    events = card(small);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->height(), alone);
}

TEST_F(AgendaPresentationTest, NothingShowsWhereItMayNot)
{
    // A style of a display that shows events puts the card there too.
    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    EXPECT_FALSE(controller->canPresentAgenda());
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->toggleAllDisplays();
    settle();
    ASSERT_TRUE(card(second));
    // Locked: the cards go with the next refresh.
    controller->screenIsLocked = true;
    controller->refreshAgendaPresentation();
    settle();
    EXPECT_FALSE(card(second));
    controller->screenIsLocked = false;
    // An online-video cover never shows the agenda and does not count as the main display.
    controller->covers.value(second)->usesOnlineVideo = true;
    controller->refreshAgendaPresentation();
    settle();
    EXPECT_FALSE(card(second));
    ASSERT_TRUE(card(first));
}

// Text moved into the agenda's corner: the card makes room at once.
TEST_F(AgendaPresentationTest, TheCardsMakeRoomForTheTextChangedDuringARest)
{
    controller->toggleAllDisplays();
    settle();
    CoverWindow *cover = controller->covers.value(second);
    ASSERT_TRUE(cover && card(second));
    const auto overlaps = [&] {
        const QRect frame(card(second)->mapToGlobal(QPoint(0, 0)), card(second)->size());
        for (const QRect &artwork : cover->textAndClockArtwork())
            if (artwork.intersects(frame))
                return true;
        return false;
    };
    ASSERT_FALSE(overlaps());
    const QRect before(card(second)->mapToGlobal(QPoint(0, 0)), card(second)->size());
    const NimboTextPosition corners[] = {NimboTextPosition::topRight, NimboTextPosition::topLeft,
                                         NimboTextPosition::bottomRight, NimboTextPosition::bottomLeft};
    // The corner the card sits in.
    const QRect screen = platform.fakeDisplays->display(second)->frame;
    const bool top = before.center().y() < screen.center().y(), right = before.center().x() > screen.center().x();
    NimboTextConfiguration text = controller->nimboText;
    text.enabled = true;
    text.customText = QStringLiteral("A long line of text that takes the corner of the screen");
    text.position = corners[(top ? 0 : 2) + (right ? 0 : 1)];
    controller->setNimboText(text);
    settle();
    ASSERT_TRUE(card(second));
    EXPECT_FALSE(overlaps()) << "the card moved out of the text's way";

    text.enabled = false;
    controller->setNimboText(text);
    settle();
    ASSERT_TRUE(card(second));
    EXPECT_EQ(QRect(card(second)->mapToGlobal(QPoint(0, 0)), card(second)->size()), before) << "and back";
    controller->restore();
}

// The settings' agenda preview: a cover preview whose main display shows the
// sample cards while no calendar is chosen, refused where a preview may not start.
TEST_F(AgendaPresentationTest, ThePreviewShowsSamplesUntilACalendarIsChosen)
{
    NimboAgendaPreferences preferences = controller->agenda().preferences();
    preferences.calendarIDs = QSet<QString>();
    preferences.showReminders = true;
    controller->agenda().setPreferences(preferences);

    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->previewAgenda();
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_FALSE(controller->coverLook.previewsAgenda);
    controller->operationMode = Nimbrella::OperationMode::daily;

    controller->previewAgenda();
    settle();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    EXPECT_TRUE(controller->coverLook.previewsAgenda);
    NimboAgendaView *events = card(second);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->titleText(), L("日程示例"));
    EXPECT_EQ(events->shownRowCount(), 2);
    ASSERT_TRUE(card(second, NimboAgendaKind::reminders));
    EXPECT_FALSE(card(first));

    // Closing a sample card hides it for this preview only.
    controller->dismissAgendaCard(NimboAgendaKind::events, controller->covers.value(second)->displayIdentifier);
    settle();
    EXPECT_FALSE(card(second));
    EXPECT_TRUE(controller->agenda().preferences().showEvents);
    controller->finishPreview();
    EXPECT_FALSE(controller->coverLook.previewsAgenda);
    EXPECT_TRUE(controller->hiddenAgendaPreviewCards.isEmpty());

    // A second preview does not start over a running one, nor over a rest's covers.
    controller->toggleAllDisplays();
    controller->previewAgenda();
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::covered);
    EXPECT_FALSE(controller->coverLook.previewsAgenda);
}

TEST_F(AgendaPresentationTest, TheSettingsWindowEditsTheAgendaCardsPlaceOnACover)
{
    controller->openSettings(Nimbrella::SettingsPage::agenda, false);
    NimbrellaSettings &window = controller->settings();
    ASSERT_TRUE(window.onEditAgendaPosition);
    window.onEditAgendaPosition(nullptr);
    settle();
    ASSERT_TRUE(controller->positionEditor);
    EXPECT_EQ(controller->positionEditor->target, NimboPositionTarget::agenda);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    controller->finishPreview();
    EXPECT_FALSE(controller->positionEditor);
}

// A calendar added while the person was in another program shows on the
// agenda page as soon as they come back, without waiting for the refresh the
// change scheduled; with another page in front the refresh keeps its turn.
TEST_F(AgendaPresentationTest, ReturningToTheProgramRefreshesTheAgendaPageInFront)
{
    controller->openSettings(Nimbrella::SettingsPage::agenda, false);
    NimbrellaSettings &window = controller->settings();
    settle();
    ASSERT_EQ(controller->agenda().snapshot().calendars.size(), 1);
    const auto addCalendar = [&](const QString &id) {
        QList<AgendaSource::Calendar> calendars = platform.fakeAgenda->calendars(AgendaSource::Kind::events);
        calendars.append({id, id, QString()});
        platform.fakeAgenda->setCalendars(AgendaSource::Kind::events, calendars);
    };

    controller->openSettings(Nimbrella::SettingsPage::health, false);
    ASSERT_NE(window.visiblePage(), window.agendaPage);
    addCalendar(QStringLiteral("home"));
    controller->applicationDidBecomeActive();
    EXPECT_EQ(controller->agenda().snapshot().calendars.size(), 1);
    EXPECT_TRUE(controller->agenda().isRefreshScheduled());

    controller->openSettings(Nimbrella::SettingsPage::agenda, false);
    ASSERT_EQ(window.visiblePage(), window.agendaPage);
    addCalendar(QStringLiteral("club"));
    controller->applicationDidBecomeActive();
    EXPECT_EQ(controller->agenda().snapshot().calendars.size(), 3);
    EXPECT_FALSE(controller->agenda().isRefreshScheduled());
}

// Where the desktop asks for less motion, the close button comes and goes at
// once instead of fading.
TEST_F(AgendaPresentationTest, TheCloseButtonDoesNotFadeWithReducedMotion)
{
    controller->toggleCover();
    settle();
    ASSERT_TRUE(card(second));
    NimboAgendaClosePanel *close = NimboCoverAgendaCards::existing(controller->covers.value(second))->closePanel(NimboAgendaKind::events);
    ASSERT_TRUE(close);
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
    auto opacity = [close] { return static_cast<QGraphicsOpacityEffect *>(close->button()->graphicsEffect())->opacity(); };
    close->updateHover(close->cardFrame().center().toPoint());
    EXPECT_TRUE(close->isVisible());
    EXPECT_DOUBLE_EQ(opacity(), 1);
    close->updateHover(QPoint(5, 5));
    EXPECT_FALSE(close->isVisible());
    EXPECT_DOUBLE_EQ(opacity(), 0);
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    controller->clearNimbos();
}

// A style previewed from the library without content samples still shows the
// agenda's sample cards, where the rest with that style would show the agenda.
TEST_F(AgendaPresentationTest, AStylePreviewWithoutContentSamplesShowsTheAgendaSamples)
{
    NimboDisplayStyle style(QStringLiteral("Quiet"));
    controller->previewDisplayStyle(style, std::nullopt, false);
    settle();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    NimboAgendaView *events = card(second);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->titleText(), L("日程示例"));
    controller->finishPreview();
    controller->clearNimbos();
}
