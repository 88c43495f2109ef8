#include "main/Nimbrella.h"
#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/notices/NimboReminderToast.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "platform/UserDefaults.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboStyleOverview.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include "support/ControllerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

using StylePreviewControllerTest = ControllerTest<CoversTestPlatform>;

TEST_F(StylePreviewControllerTest, APreviewOnADisplayThatIsNotConnectedIsRefused)
{
    int commits = 0;
    std::optional<QPointF> got = QPointF(9, 9);
    controller->previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), QStringLiteral("NOT-CONNECTED"), true,
                                    NimboPositionTarget::text, [&](std::optional<QPointF> point) {
                                        ++commits;
                                        got = point;
                                    });
    EXPECT_EQ(commits, 1);
    EXPECT_FALSE(got);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_FALSE(controller->settingsPreviewUnavailableReason());
}

TEST_F(StylePreviewControllerTest, PlacementCommitsOnceWithThePointDraggedIntoThePreview)
{
    int commits = 0;
    std::optional<QPointF> got;
    NimboDisplayStyle style(QStringLiteral("S"));
    style.showsEvents = false;
    controller->previewDisplayStyle(style, std::nullopt, true, NimboPositionTarget::text,
                                    [&](std::optional<QPointF> point) {
                                        ++commits;
                                        got = point;
                                    });
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    ASSERT_TRUE(controller->coverLook.displayStylePreview);
    // Content samples show what the style leaves unset, never what it hides.
    EXPECT_EQ(controller->coverLook.displayStylePreview->style.showsReminders, true);
    EXPECT_EQ(controller->coverLook.displayStylePreview->style.showsEvents, false);
    EXPECT_EQ(controller->settingsPreviewUnavailableReason(), L("请先结束休息或预览"));
    controller->saveStylePreviewPosition(QPointF(0.25, 0.8));
    EXPECT_EQ(controller->coverLook.displayStylePreview->style.text.customPosition, QPointF(0.25, 0.8));
    EXPECT_EQ(commits, 0);
    controller->finishPositionAdjustment();
    settle();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(got, QPointF(0.25, 0.8));
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
}

// Editing a card's position shows that card, even from a style that hides
// it and in a preview without content samples; the other agenda card stays away.
TEST_F(StylePreviewControllerTest, TheAgendaCardBeingPlacedShowsAlone)
{
    NimboDisplayStyle style(QStringLiteral("S"));
    style.showsEvents = false;
    style.showsReminders = false;
    style.agendaPosition = NimboOverlayCardPosition::custom;
    style.remindersPosition = NimboOverlayCardPosition::custom;
    for (const auto &[target, shown] : {std::pair{NimboPositionTarget::agenda, NimboAgendaKind::events},
                                        std::pair{NimboPositionTarget::reminders, NimboAgendaKind::reminders}}) {
        controller->previewDisplayStyle(style, std::nullopt, false, target, [](std::optional<QPointF>) {});
        settle();
        ASSERT_EQ(controller->covers.size(), 1);
        const NimboCoverAgendaCards *cards = NimboCoverAgendaCards::existing(controller->covers.first());
        ASSERT_TRUE(cards);
        EXPECT_EQ(cards->visibleFrames().size(), 1);
        for (NimboAgendaKind kind : {NimboAgendaKind::events, NimboAgendaKind::reminders})
            EXPECT_EQ(cards->view(kind) && cards->view(kind)->isVisible(), kind == shown);
        controller->closePreviewFromPanel(false);
        settle();
    }
}

TEST_F(StylePreviewControllerTest, AnEditingEndedOtherwiseReportsNoPoint)
{
    int commits = 0;
    std::optional<QPointF> got = QPointF(1, 1);
    controller->previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), std::nullopt, true,
                                    NimboPositionTarget::date, [&](std::optional<QPointF> point) {
                                        ++commits;
                                        got = point;
                                    });
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    controller->closePreviewFromPanel(false);
    EXPECT_EQ(commits, 1);
    EXPECT_FALSE(got);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
}

TEST_F(StylePreviewControllerTest, TheAppearanceTabHostsTheStylePaneWithTheDisplays)
{
    controller->showDisplayStyleAssignments();
    ASSERT_TRUE(controller->displayStyleSettingsPane);
    EXPECT_EQ(controller->settings().visiblePage(), controller->displayStyleSettingsPane.data());
    EXPECT_EQ(controller->displayStyleSettingsPane->section()->selectedIndex(), 1);
    EXPECT_EQ(controller->displayStyleSettingsPane->displays().size(), 1);
    EXPECT_EQ(controller->displayStyleSettingsPane->stylePickers().size(), 1);
    // A style saved in the library shows in the pane's display pop-ups at once.
    controller->displayStyles().save(NimboDisplayStyle(QStringLiteral("Added")));
    const QComboBox *picker = controller->displayStyleSettingsPane->stylePickers().first();
    EXPECT_GE(picker->findText(QStringLiteral("Added")), 1);
}

// Counts the widgets of a kind a widget takes in as children.
class TakenChildren : public QObject
{
public:
    TakenChildren(QWidget *watched, const char *kind) : m_kind(kind) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->inherits(m_kind))
            ++count;
        return false;
    }

private:
    const char *m_kind;
};

// However often the language changed, a library change rebuilds the style
// pane once and the overview card as often as before the first change.
TEST_F(StylePreviewControllerTest, ALibraryChangeRefreshesThePaneAndTheOverviewOnceAfterLanguageChanges)
{
    // How often one library change refreshes the pane and rebuilds the overview's rows.
    const auto refreshesOfAChange = [this](const QString &name) {
        controller->showDisplayStyleAssignments();
        QWidget *overviewRows = controller->settings().appearanceOptions->styleOverview->displayList();
        TakenChildren paneRefreshes(controller->displayStyleSettingsPane->content(), "QScrollArea");
        TakenChildren overviewRowsAdded(overviewRows, "QWidget");
        controller->displayStyles().save(NimboDisplayStyle(name));
        settle();
        const qsizetype rowsShown = overviewRows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size();
        EXPECT_GT(rowsShown, 0);
        return std::pair(paneRefreshes.count, overviewRowsAdded.count / std::max<qsizetype>(rowsShown, 1));
    };
    const auto before = refreshesOfAChange(QStringLiteral("First"));
    EXPECT_EQ(before.first, 1);
    const QLocale locale;
    for (AppLanguage language : {AppLanguage::German, AppLanguage::French, AppLanguage::System}) {
        controller->settings().onLanguageChange(language);
        settle();
    }
    QLocale::setDefault(locale);
    const auto after = refreshesOfAChange(QStringLiteral("Second"));
    EXPECT_EQ(after.first, 1) << "pane refreshes";
    EXPECT_EQ(after.second, before.second) << "overview rebuilds";
}

// The style editor is a sheet of the settings window, and "New Style" a sheet
// of the editor: the preview takes the keyboard from them, and its end gives
// it back to the innermost sheet, above the settings window.
TEST_F(StylePreviewControllerTest, ThePreviewTakesTheKeyboardAndItsEndRaisesTheEditorAgain)
{
    controller->showDisplayStyleAssignments();
    QWidget *window = controller->settings().window();
    window->show();
    auto *editor = new QDialog;
    auto *naming = new QDialog;
    ASSERT_TRUE(SettingsSheet::begin(window, editor, [](int) {}));
    ASSERT_TRUE(SettingsSheet::begin(editor, naming, [](int) {}));
    naming->activateWindow();
    settle();

    controller->previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), std::nullopt, true, std::nullopt, {});
    settle();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    ASSERT_EQ(controller->covers.size(), 1);
    CoverWindow *cover = controller->covers.first();
    EXPECT_TRUE(cover->canBecomeKey());
    EXPECT_EQ(QApplication::activeWindow(), cover) << "Escape must not reach the sheets behind the preview";

    controller->closePreviewFromPanel(false);
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(naming->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), naming);
    SettingsSheet::end(naming, 0);
    SettingsSheet::end(editor, 0);
    settle();
}

// A mode switch (tray menu, hot key) during a style preview ends the preview
// as its own panel would: the settings window it hid comes back.
TEST_F(StylePreviewControllerTest, AModeSwitchDuringAStylePreviewBringsTheSettingsBack)
{
    controller->showDisplayStyleAssignments();
    QWidget *window = controller->settings().window();
    window->show();
    settle();
    // The editor's preview button hides the window, then starts the preview.
    window->hide();
    controller->previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), std::nullopt, true, std::nullopt, {});
    settle();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    controller->setOperationMode(Nimbrella::OperationMode::meeting, false, false);
    settle();
    EXPECT_EQ(controller->operationMode, Nimbrella::OperationMode::meeting);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_TRUE(window->isVisible()) << "the settings window stays hidden after the preview";
}

// The agenda preview and the previews of a rest plan, a mode or a mode rule
// (which all show as a planned rest) cover the settings window: their cover
// takes the keyboard, and Escape there ends them.
TEST_F(StylePreviewControllerTest, PreviewsOverTheSettingsTakeTheKeyboardAndEndWithEscape)
{
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"agenda", [this] { controller->previewAgenda(); }},
        {"planned rest",
         [this] { ASSERT_FALSE(controller->previewScheduledRest(NimboRestScheduleTarget::all(), std::nullopt, true)); }},
    };
    for (const auto &[name, start] : cases) {
        SCOPED_TRACE(name);
        controller->openSettings(Nimbrella::SettingsPage::current, false);
        controller->settings().window()->activateWindow();
        settle();
        start();
        settle();
        ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
        ASSERT_FALSE(controller->covers.isEmpty());
        auto *cover = qobject_cast<CoverWindow *>(QApplication::activeWindow());
        ASSERT_TRUE(cover && controller->covers.values().contains(cover)) << "the preview's cover has the keyboard";
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(cover, &escape);
        settle();
        EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
        for (CoverWindow *left : std::as_const(controller->covers))
            EXPECT_FALSE(left->takesPreviewKeyboard);
    }
}

// The sample cards of a style preview, all in their default corner: none
// lies over another (the battery card came after the player had been placed
// and ended up under it), they share one width, the day of an event is not
// cut and the snooze button's title keeps clear of its edges.
TEST_F(StylePreviewControllerTest, SampleCardsShareTheCornerWithoutCoveringEachOther)
{
    UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    UserDefaults::standard().setValue(QStringLiteral("nimboPlayerEnabled"), true);
    controller->healthReminders().setEnabled(true);
    controller->previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), std::nullopt, true, std::nullopt, {});
    settle();
    ASSERT_EQ(controller->covers.size(), 1);
    CoverWindow *cover = controller->covers.first();

    QList<std::pair<QString, QRectF>> cards;
    const NimboCoverAgendaCards *agenda = NimboCoverAgendaCards::existing(cover);
    ASSERT_TRUE(agenda);
    for (const QRectF &frame : agenda->visibleFrames())
        cards.append({QStringLiteral("agenda"), frame});
    const std::optional<QRectF> battery = controller->batteryCardFrame(cover);
    ASSERT_TRUE(battery) << "the preview shows its 68 % sample";
    cards.append({QStringLiteral("battery"), *battery});
    ASSERT_EQ(controller->nimboPlayerPanels.size(), 1);
    const NimboPlayerPanel *player = controller->nimboPlayerPanels.first();
    ASSERT_TRUE(player->isShown());
    cards.append({QStringLiteral("player"), QRectF(player->panel()->geometry())});
    ASSERT_EQ(controller->reminderToasts.size(), 1);
    const NimboReminderToast *toast = *controller->reminderToasts.cbegin();
    ASSERT_FALSE(toast->items.isEmpty());
    cards.append({QStringLiteral("reminder"), QRectF(toast->panel()->geometry())});
    ASSERT_EQ(cards.size(), 5);

    for (qsizetype i = 0; i < cards.size(); ++i)
        for (qsizetype j = i + 1; j < cards.size(); ++j)
            EXPECT_FALSE(cards[i].second.intersects(cards[j].second))
                << cards[i].first.toStdString() << " and " << cards[j].first.toStdString() << " overlap";
    for (const auto &[name, frame] : cards)
        if (name != QLatin1String("battery"))
            EXPECT_EQ(frame.width(), cards.first().second.width()) << name.toStdString();

    bool tomorrowShown = false;
    for (const SettingsElidedLabel *label : agenda->view(NimboAgendaKind::events)->findChildren<SettingsElidedLabel *>())
        if (label->fullText() == QLatin1String("Tomorrow")) {
            tomorrowShown = true;
            EXPECT_EQ(label->text(), label->fullText());
        }
    EXPECT_TRUE(tomorrowShown);

    const QPushButton *snooze = nullptr;
    for (const QPushButton *button : toast->panel()->findChildren<QPushButton *>())
        if (button->text().startsWith(QLatin1String("Remind Again in")))
            snooze = button;
    ASSERT_TRUE(snooze);
    const int title = snooze->fontMetrics().horizontalAdvance(snooze->text());
    EXPECT_GE(snooze->width() - title, 2 * 8) << "the title touches the button's edges";
}

} // namespace
