// Workplaces on the controller: the display fingerprint, the delayed recall
// and what it applies, recalls owed while not allowed, saving from the
// current setup and from the prompt.
#include "rest/ModesTestSupport.h"

#include "main/modes/NimboWorkplaceStore.h"
#include "main/shell/Localization.h"
#include "main/settings/NimbrellaSettings.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

// Drives the controller on fake displays and a fake clock, so the recall delay passes only through
// clock().advance(). The tests save a workplace for the two connected displays, trigger a recall
// by schedule or directly, and then read what was applied from the stored defaults and the display
// styles. Two pieces of controller state carry the flow: recognizedWorkplaceFingerprint, the group
// already dealt with, and workplaceRecallPending, a recall still owed. The saving tests go the
// other way, from the current setup into the store.
class WorkplaceRecallTest : public ModesControllerTest
{
protected:
    NimboWorkplaceStore &store() { return controller->workplaceStore(); }
    // The result is dereferenced unchecked, so both displays must be connected with distinct,
    // valid identifiers.
    QStringList both() { return *NimboWorkplace::fingerprint({identifier(first), identifier(second)}); }
    // Sets every part a recall applies: the first display is for work, the second rests, and each
    // has a style other than a mere default would show for the first. Saving again for the same
    // two displays updates this workplace.
    NimboWorkplace saveOffice()
    {
        NimboWorkplace w;
        w.id = QUuid::createUuid();
        w.name = QStringLiteral("公司");
        w.displayIDs = both();
        w.workDisplayID = identifier(first);
        w.restDisplayIDs = QSet<QString>{identifier(second)};
        w.defaultStyleID = darkStyle;
        w.assignments = {{identifier(first), calmStyle}, {identifier(second), darkStyle}};
        return store().save(w);
    }
    QVariant stored(const char *key) { return defaults().value(QLatin1String(key)); }
};

TEST_F(WorkplaceRecallTest, FingerprintOfTheConnectedDisplaysIsNoneWhileMirrored)
{
    EXPECT_EQ(controller->workplaceFingerprint(), both());
    // Mirroring leaves no fingerprint at all, not a shorter one for the remaining display.
    displays().setMirror(second, first);
    EXPECT_FALSE(controller->workplaceFingerprint());
}

TEST_F(WorkplaceRecallTest, RecallWaitsUntilTheDisplaysAreStableAndAppliesTheWorkplace)
{
    saveOffice();
    const quint32 third = displays().addDisplay(QStringLiteral("Extra"), QSize(800, 600));
    controller->scheduleWorkplaceRecall();
    clock().advance(0.6);
    displays().removeDisplay(third); // a display that comes and goes postpones the recall
    // Scheduling again restarts the wait. At the first check 1.2 seconds have passed since the
    // first request but 0.6 since this one, so nothing is recognized yet; another 0.6 completes
    // the delay.
    controller->scheduleWorkplaceRecall();
    clock().advance(0.6);
    EXPECT_FALSE(controller->recognizedWorkplaceFingerprint);
    clock().advance(0.6);

    EXPECT_EQ(controller->recognizedWorkplaceFingerprint, both());
    EXPECT_FALSE(controller->workplaceRecallPending);
    EXPECT_EQ(stored("workDisplayIdentifier").toString(), identifier(first));
    EXPECT_TRUE(stored("keepWorkDisplay").toBool());
    EXPECT_EQ(stored("selectedDisplayIdentifiers").toStringList(), QStringList{identifier(second)});
    EXPECT_EQ(controller->displayStyles().defaultStyleID(), darkStyle);
    EXPECT_EQ(controller->displayStyles().assignments().value(identifier(first)), calmStyle);

    // The same group again is not recalled again.
    controller->setWorkDisplayMode(false, std::nullopt);
    // The group is already recognized, so the work display setting just turned off by hand must
    // survive this request. Without that check every display event would undo the user's changes.
    controller->scheduleWorkplaceRecall();
    clock().advance(1.2);
    EXPECT_FALSE(stored("keepWorkDisplay").toBool());
}

TEST_F(WorkplaceRecallTest, AWorkplaceWithMissingDisplaysAndStylesAppliesWhatIsLeft)
{
    NimboWorkplace w = saveOffice();
    // An identifier that no connected display has. The group in displayIDs still matches, so the
    // workplace is recalled without its work display.
    w.workDisplayID = QStringLiteral("9A9A9A9A-0000-4000-8000-000000000000");
    w.restDisplayIDs = QSet<QString>{QStringLiteral("9A9A9A9A-0000-4000-8000-000000000000")};
    w.assignments.insert(identifier(second), QUuid::createUuid()); // deleted style
    store().save(w);
    // Gives the second display a valid style first, so that the last check proves the recall
    // removes the assignment when the saved style no longer exists.
    controller->displayStyles().assign(darkStyle, identifier(second));
    // Applies at once, without the delay of scheduleWorkplaceRecall().
    controller->recallCurrentWorkplace();
    EXPECT_FALSE(stored("keepWorkDisplay").toBool());
    EXPECT_FALSE(stored("workDisplayIdentifier").isValid());
    EXPECT_EQ(stored("selectedDisplayIdentifiers").toStringList(), QStringList{});
    // toStringList() gives an empty list for a missing value too; this tells a selection stored as
    // empty from one never written.
    EXPECT_TRUE(stored("selectedDisplayIdentifiers").isValid());
    EXPECT_FALSE(controller->displayStyles().assignments().contains(identifier(second)));
}

TEST_F(WorkplaceRecallTest, ARecallThatIsNotAllowedIsOwedUntilTheMenuRefreshes)
{
    saveOffice();
    // An active rest scene blocks the recall. When the delay ends, the recall is marked as pending
    // and the group stays unrecognized, so it can still be applied later.
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    controller->scheduleWorkplaceRecall();
    clock().advance(1.2);
    EXPECT_TRUE(controller->workplaceRecallPending);
    EXPECT_FALSE(controller->recognizedWorkplaceFingerprint);

    controller->activeRestScene.reset();
    // The refresh does not apply the owed recall itself but schedules it, so the full delay has to
    // pass once more.
    controller->refreshMenu();
    EXPECT_TRUE(controller->isWorkplaceRecallScheduled());
    clock().advance(1.2);
    EXPECT_FALSE(controller->workplaceRecallPending);
    EXPECT_EQ(controller->recognizedWorkplaceFingerprint, both());
    EXPECT_TRUE(stored("keepWorkDisplay").toBool());
}

TEST_F(WorkplaceRecallTest, SavingTheCurrentSetup)
{
    controller->setWorkDisplayMode(true, identifier(first));
    controller->displayStyles().assign(calmStyle, identifier(second));
    // The name is trimmed and then cut: two spaces, 60 letters and a line break leave 48 letters.
    const QString sixty(60, QLatin1Char('x'));
    const auto saved = controller->saveCurrentWorkplace(QStringLiteral("  ") + sixty + QStringLiteral("\n"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QString(48, QLatin1Char('x')));
    EXPECT_EQ(saved->displayIDs, both());
    EXPECT_EQ(saved->workDisplayID, identifier(first));
    // No value, which differs from an empty set: no selection of rest displays was made in this
    // setup.
    EXPECT_FALSE(saved->restDisplayIDs);
    EXPECT_EQ(saved->assignments.value(identifier(second)), calmStyle);
    // Saving also marks the group as recognized, so the setup just saved is not recalled over
    // itself.
    EXPECT_EQ(controller->recognizedWorkplaceFingerprint, both());

    EXPECT_FALSE(controller->saveCurrentWorkplace(QStringLiteral("   ")));
    // A usable name is refused as well while the mode is preview.
    controller->mode = Nimbrella::NimboMode::preview;
    EXPECT_FALSE(controller->saveCurrentWorkplace(QStringLiteral("家里")));
}

TEST_F(WorkplaceRecallTest, ThePromptSavesOnlyWhileTheDisplaysStayTheSame)
{
    QStringList asked;
    // Stands in for the dialog. Removing a display before answering changes the group while the
    // prompt is open, so the name given is dropped and nothing is saved.
    controller->promptWorkplaceName = [&](const QString &message, const QString &name) -> std::optional<QString> {
        asked.append(message + QLatin1Char('|') + name);
        displays().removeDisplay(second);
        return QStringLiteral("公司");
    };
    controller->promptSaveWorkplace();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(store().profiles().isEmpty());

    controller->promptWorkplaceName = [&](const QString &message, const QString &name) -> std::optional<QString> {
        asked.append(message + QLatin1Char('|') + name);
        return QStringLiteral("家里");
    };
    // One display is left now and stays connected, so the answer is saved for that group of one.
    controller->promptSaveWorkplace();
    ASSERT_EQ(store().profiles().size(), 1);
    controller->promptSaveWorkplace(); // now an update of the matched one
    // With a match the prompt asks for an update and offers the stored name, so the entry ends in
    // the name given before.
    EXPECT_EQ(asked.last(), L("更新场景…") + QStringLiteral("|家里"));
}

// The name prompt asked from the settings window belongs to it and opens
// over it, not where the desktop puts a new window.
TEST_F(WorkplaceRecallTest, ThePromptOpensOverTheSettingsWindow)
{
    controller->openSettings(Nimbrella::SettingsPage::current, false);
    QWidget *window = controller->settings().window();
    window->show();
    QPointer<QWidget> parent;
    QRect shown;
    // Has to be queued before promptSaveWorkplace(), which blocks in the modal dialog; the timer
    // then fires inside the dialog's event loop. Parent and geometry are read before reject()
    // closes it.
    QTimer::singleShot(0, [&] {
        if (auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            parent = prompt->parentWidget();
            shown = prompt->frameGeometry();
            prompt->reject();
        }
    });
    controller->promptSaveWorkplace();
    EXPECT_EQ(parent.data(), window);
    // The centre is compared, so a prompt larger than the window would still pass.
    EXPECT_TRUE(window->frameGeometry().contains(shown.center())) << shown.x() << "," << shown.y();
    EXPECT_TRUE(store().profiles().isEmpty());
    window->close();
}

} // namespace
