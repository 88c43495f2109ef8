/*
 * Runs the restore protection settings through a real controller on a fake platform. The tests
 * operate the settings window, PIN sheet, PIN challenge and password prompt as widgets, then
 * compare the stored defaults, the secret items and what the controls show. Changing or removing a
 * PIN first goes through a check, and some results arrive only through the event loop, hence the
 * processEvents calls. User defaults and the motion setting are shared across the process, so the
 * fixture resets them around each test. One test uses the setup sheet alone, with its own save
 * callback.
 */
#include "covers/CoversTestSupport.h"

#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
#include "main/restore/NimboPINSetupSheet.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Spelled out here, so renaming the key, which would lose users' stored choice, makes these tests
// fail.
const QString kVerify = QStringLiteral("verifyRestore");
const QString kLength = QStringLiteral("nimbrellaRestorePINLength");

class RestoreSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the controller is built, so each test begins with verification off and no
        // PIN.
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
        platform.fakeDisplays->addDisplay(QStringLiteral("Main"), QSize(1920, 1080), true);
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        // Replaced with an empty function so that nothing the controller does can end the test
        // process.
        controller->terminateProcess = [] {};
        controller->openSettings();
        ASSERT_TRUE(window()->isVisible());
    }
    void TearDown() override
    {
        // The controller goes first, so that anything it may write while being destroyed is
        // cleared with the rest.
        controller.reset();
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
    }
    QWidget *window() { return controller->settings().window(); }
    NimboRestoreProtectionOptions &options() { return *controller->settings().restoreProtection; }
    // The cast is unchecked and relies on the test platform supplying the fake; the same holds for
    // the owner authentication below.
    FakeSecretStore &secrets() { return static_cast<FakeSecretStore &>(platform.secretStore()); }
    FakeOwnerAuthentication &owner() { return static_cast<FakeOwnerAuthentication &>(platform.ownerAuthentication()); }
    NimboOwnerPasswordPrompt *prompt()
    {
        // Gives null both when no check is running and when the running one is not the password
        // prompt, so callers test the result.
        auto *context = dynamic_cast<NimboOwnerPasswordPrompt::Context *>(controller->restoreAuthentication().context());
        return context ? context->prompt() : nullptr;
    }
    void answerPrompt(const QString &password)
    {
        ASSERT_TRUE(prompt());
        prompt()->passwordField()->setText(password);
        prompt()->submit();
        // The outcome of the submitted password is handled in the event loop, so it is let through
        // before the caller looks.
        QCoreApplication::processEvents();
    }
    // Sets the first PIN through the sheet, as a user would.
    void setPIN(const QString &pin)
    {
        // Works only while no PIN is set. With one stored, a challenge for the old PIN opens first
        // and there is no sheet yet.
        controller->configureRestorePIN(window());
        NimboPINSetupSheet *sheet = controller->pinSetupSheet;
        ASSERT_TRUE(sheet);
        // Segment 0 stands for four digits and segment 1 for six.
        sheet->changeLength(pin.size() == 4 ? 0 : 1);
        QTest::keyClicks(sheet->entry(), pin);
        QTest::keyClicks(sheet->confirmation(), pin);
        ASSERT_TRUE(sheet->saveButton()->isEnabled());
        sheet->savePIN();
        // The pointer is cleared only after a successful save; a failed one leaves the sheet open.
        ASSERT_FALSE(controller->pinSetupSheet);
    }
    void typePIN(const QString &digits)
    {
        ASSERT_TRUE(controller->activePINChallenge);
        // The last digit submits the challenge by itself, so there is no button to press.
        QTest::keyClicks(controller->activePINChallenge->field(), digits);
        QCoreApplication::processEvents();
    }
    bool secretsHold(const QString &digits)
    {
        // std::as_const keeps the range loop from detaching the shared Qt container. The search
        // finds digits only as plain text inside an item.
        for (const QByteArray &data : std::as_const(secrets().items))
            if (data.contains(digits.toUtf8()))
                return true;
        return false;
    }

    // Declared before the controller that is built on it, so it is destroyed after it.
    CoversTestPlatform platform;
    std::unique_ptr<Nimbrella> controller;
};

} // namespace

TEST_F(RestoreSettingsTest, TheFirstPINNeedsNoVerificationAndTurnsVerificationOn)
{
    controller->configureRestorePIN(window());
    NimboPINSetupSheet *sheet = controller->pinSetupSheet;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(SettingsSheet::attachedSheet(window()), sheet);
    // Six digits is the preselected length when no PIN exists.
    EXPECT_EQ(sheet->length(), 6);
    EXPECT_EQ(sheet->windowTitle(), L("设置 PIN"));
    QTest::keyClicks(sheet->entry(), QStringLiteral("246813"));
    QTest::keyClicks(sheet->confirmation(), QStringLiteral("246813"));
    sheet->savePIN();
    EXPECT_FALSE(controller->pinSetupSheet);
    // Saving the first PIN is enough; verification comes on without a separate step.
    EXPECT_TRUE(controller->defaults.boolValue(kVerify));
    EXPECT_EQ(controller->restorePINLength(), 6);
    EXPECT_TRUE(controller->restorePINStore().isReadable(6));
    EXPECT_FALSE(secretsHold(QStringLiteral("246813"))) << "only the salted verifier is kept";
    EXPECT_TRUE(controller->settings().restoreVerificationEnabled);
    EXPECT_EQ(options().restorePINStatus->text(), L("已设置 · %@ 位", {QStringLiteral("6")}));
}

TEST_F(RestoreSettingsTest, LockingTheScreenEndsThePINSheetWithWhatWasTyped)
{
    controller->configureRestorePIN(window());
    // Locking may delete the sheet. QPointer then turns null, where a plain pointer would dangle.
    QPointer<NimboPINSetupSheet> sheet = controller->pinSetupSheet.data();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->entry(), QStringLiteral("246813"));
    QTest::keyClicks(sheet->confirmation(), QStringLiteral("246813"));
    // Both entries match and could be saved, so the test shows that locking discards even a
    // complete PIN.
    ASSERT_TRUE(sheet->saveButton()->isEnabled());

    static_cast<FakeSessionMonitor &>(platform.sessionMonitor()).lockScreen();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->pinSetupSheet);
    EXPECT_FALSE(SettingsSheet::attachedSheet(window()));
    if (sheet) {
        EXPECT_FALSE(sheet->isVisible());
        // If the object outlives the lock, its fields must be empty, so the digits are not there
        // after unlocking.
        EXPECT_TRUE(sheet->entry()->pin().isEmpty());
        EXPECT_TRUE(sheet->confirmation()->pin().isEmpty());
    }
    static_cast<FakeSessionMonitor &>(platform.sessionMonitor()).unlockScreen();
    // Checked after unlocking, to catch a save that was only postponed by the lock.
    EXPECT_FALSE(controller->restorePINLength()) << "nothing was saved";
    EXPECT_FALSE(controller->defaults.boolValue(kVerify));
}

TEST_F(RestoreSettingsTest, TurningVerificationOffAsksThePINAndForgetsIt)
{
    setPIN(QStringLiteral("4711"));
    controller->changeRestoreVerification(false);
    // The check runs in a sheet of the settings window; the switch waits, greyed.
    ASSERT_TRUE(controller->activePINChallenge);
    // The switch keeps showing the stored state, on, until the check has passed, and being
    // disabled it cannot start a second check.
    EXPECT_FALSE(options().verifyRestoreToggle->isEnabled());
    EXPECT_TRUE(options().verifyRestoreToggle->isChecked());
    // A wrong PIN leaves the challenge open with room for a new entry, so the right one can be
    // typed straight after it.
    typePIN(QStringLiteral("1111"));
    EXPECT_TRUE(controller->defaults.boolValue(kVerify));
    typePIN(QStringLiteral("4711"));
    EXPECT_FALSE(controller->defaults.boolValue(kVerify));
    EXPECT_FALSE(controller->restorePINLength());
    // Turning verification off removes the stored verifier along with the length setting, so no
    // old PIN can come back into force later.
    EXPECT_TRUE(secrets().items.isEmpty());
    EXPECT_FALSE(options().verifyRestoreToggle->isChecked());
    EXPECT_TRUE(options().verifyRestoreToggle->isEnabled());

    // Cancelled or failed: nothing changes, the switch shows the stored state.
    setPIN(QStringLiteral("4711"));
    controller->changeRestoreVerification(false);
    // Cancelling must leave both the setting and the switch on.
    controller->activePINChallenge->cancelPressed();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->defaults.boolValue(kVerify));
    EXPECT_TRUE(options().verifyRestoreToggle->isChecked());
}

TEST_F(RestoreSettingsTest, ChangingTheLengthLeavesOnlyTheNewItem)
{
    setPIN(QStringLiteral("4711"));
    controller->configureRestorePIN(window());
    // An existing PIN has to be entered before it can be replaced.
    typePIN(QStringLiteral("4711"));
    QCoreApplication::processEvents(); // the sheet comes after the check's sheet has gone
    NimboPINSetupSheet *sheet = controller->pinSetupSheet;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), L("更改 PIN"));
    EXPECT_EQ(sheet->length(), 4);
    sheet->changeLength(1);
    QTest::keyClicks(sheet->entry(), QStringLiteral("135790"));
    QTest::keyClicks(sheet->confirmation(), QStringLiteral("135790"));
    sheet->savePIN();
    EXPECT_EQ(controller->restorePINLength(), 6);
    // Items are named by length, so saving six digits does not overwrite the four-digit item. It
    // has to be removed separately, or two PINs would remain.
    EXPECT_EQ(secrets().items.size(), 1);
    EXPECT_TRUE(controller->restorePINStore().isReadable(6));
    EXPECT_FALSE(controller->restorePINStore().isReadable(4));

    // A store that loses the PIN: the sheet stays and the old PIN stays in force.
    controller->configureRestorePIN(window());
    typePIN(QStringLiteral("135790"));
    QCoreApplication::processEvents();
    sheet = controller->pinSetupSheet;
    ASSERT_TRUE(sheet);
    sheet->changeLength(0);
    // Set only after the old PIN has passed, because a check may itself need to write its
    // counters. This way the save is the write that fails.
    secrets().writeFailure = SecretStore::Status::failed;
    QTest::keyClicks(sheet->entry(), QStringLiteral("2222"));
    QTest::keyClicks(sheet->confirmation(), QStringLiteral("2222"));
    sheet->savePIN();
    EXPECT_TRUE(controller->pinSetupSheet);
    EXPECT_EQ(sheet->status()->text(), L("无法保存 PIN，请重试。"));
    // The length setting still names the old item, which is still readable. Changing either before
    // the new item is stored would leave no usable PIN.
    EXPECT_EQ(controller->restorePINLength(), 6);
    EXPECT_TRUE(controller->restorePINStore().isReadable(6));
    sheet->cancelSheet();
    EXPECT_FALSE(controller->pinSetupSheet);
}

TEST_F(RestoreSettingsTest, SwitchingFromThePINToThePasswordAsksBothThenDropsThePIN)
{
    setPIN(QStringLiteral("9753"));
    // Set by hand because the test calls the controller directly and skips the confirmation sheet.
    // The flag has to be cleared again once the switch is complete.
    controller->settings().choosingSystemRestoreMethod = true;
    controller->enableSystemRestoreVerification(window());
    typePIN(QStringLiteral("9753"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(prompt()) << "the password comes after the PIN";
    // The PIN is still in force while the prompt is open; it is dropped only after the password is
    // accepted.
    EXPECT_EQ(controller->restorePINLength(), 4);
    answerPrompt(QStringLiteral("wrong"));
    EXPECT_TRUE(controller->restoreAuthenticationPending()) << "a wrong password may be retried";
    answerPrompt(QStringLiteral("owner-password"));
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_FALSE(controller->restorePINLength());
    EXPECT_TRUE(secrets().items.isEmpty());
    // Verification stays on throughout; only the method changes, from PIN to password.
    EXPECT_TRUE(controller->defaults.boolValue(kVerify));
    EXPECT_FALSE(controller->settings().choosingSystemRestoreMethod);
    EXPECT_TRUE(options().systemRestoreFeedback->isHidden());
    EXPECT_EQ(options().restoreMethodPicker->currentIndex(), 1);

    // Without a way to authenticate, the notice says so and nothing changes.
    controller->applyRestoreVerification(false);
    // Verification was just turned off without a check, so the unchanged state expected below is
    // off.
    owner().available = false;
    controller->settings().choosingSystemRestoreMethod = true;
    controller->enableSystemRestoreVerification(window());
    EXPECT_FALSE(controller->defaults.boolValue(kVerify));
    EXPECT_FALSE(options().systemRestoreFeedback->isHidden());
}

TEST_F(RestoreSettingsTest, NothingStartsWhileLockedOrOnceTheWindowIsGone)
{
    setPIN(QStringLiteral("8642"));
    // The flag is set directly instead of locking through the session monitor, so this tests the
    // refusal to start and not the closing of something already open.
    controller->screenIsLocked = true;
    controller->changeRestoreVerification(false);
    controller->configureRestorePIN(window());
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_FALSE(controller->pinSetupSheet);
    // Being refused while locked must not count as a change.
    EXPECT_TRUE(controller->defaults.boolValue(kVerify));
    controller->screenIsLocked = false;

    // A check that succeeds after the window closed opens no sheet.
    controller->configureRestorePIN(window());
    ASSERT_TRUE(controller->activePINChallenge);
    // Typed without typePIN, which would process events and deliver the result before the window
    // is closed.
    QTest::keyClicks(controller->activePINChallenge->field(), QStringLiteral("8642"));
    // The PIN is already complete here, so its result meets a window that is gone.
    window()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->pinSetupSheet);
}

TEST(NimboPINSetupSheet, OnlyMatchingEntriesSave)
{
    // Collects each save as PIN and length, such as 654321/6, which shows what was passed and how
    // often.
    QStringList saved;
    NimboPINSetupSheet sheet(4, false, [&](const QString &pin, int length) {
        saved << pin + QLatin1Char('/') + QString::number(length);
        // True tells the sheet that the PIN was stored.
        return true;
    });
    sheet.show();
    // A widget has focus only in the active window, so the focus checks below depend on this.
    QApplication::setActiveWindow(&sheet);
    EXPECT_EQ(sheet.length(), 4);
    EXPECT_TRUE(sheet.lengthSegment(0)->isChecked());
    // The letter is dropped and takes up no place, so four digits still fill the field.
    QTest::keyClicks(sheet.entry(), QStringLiteral("12a34"));
    EXPECT_EQ(sheet.entry()->pin(), QStringLiteral("1234"));
    EXPECT_TRUE(sheet.confirmation()->hasFocus()) << "a full entry moves on to an empty confirmation";
    // 1235 differs from 1234 in the last digit, and the mismatch shows once the confirmation is
    // full.
    QTest::keyClicks(sheet.confirmation(), QStringLiteral("1235"));
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_TRUE(sheet.confirmation()->showsError());
    EXPECT_EQ(sheet.status()->text(), L("两次输入的 PIN 不一致。"));
    // An incomplete confirmation is not an error yet, so the message goes away while the user
    // corrects it.
    QTest::keyClick(sheet.confirmation(), Qt::Key_Backspace);
    EXPECT_FALSE(sheet.confirmation()->showsError());
    EXPECT_TRUE(sheet.status()->text().isEmpty());
    QTest::keyClicks(sheet.confirmation(), QStringLiteral("4"));
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    // Being the default button is what lets Return trigger it in a dialog.
    EXPECT_TRUE(sheet.saveButton()->isDefault());

    // Changing the length empties both fields, even matching ones.
    sheet.changeLength(1);
    EXPECT_TRUE(sheet.entry()->pin().isEmpty());
    EXPECT_TRUE(sheet.confirmation()->pin().isEmpty());
    // The confirmation takes on the new length too; with the old one it could never match a
    // six-digit entry.
    EXPECT_EQ(sheet.confirmation()->length(), 6);
    EXPECT_TRUE(sheet.entry()->hasFocus());
    // An index outside the segments is ignored, so the length stays at 6.
    sheet.changeLength(5); // not a segment
    EXPECT_EQ(sheet.length(), 6);
    QTest::keyClicks(sheet.entry(), QStringLiteral("654321"));
    QTest::keyClicks(sheet.confirmation(), QStringLiteral("654321"));
    QTest::keyClick(sheet.confirmation(), Qt::Key_Return);
    // Exactly one element: Return ran the save callback once.
    EXPECT_EQ(saved, QStringList{QStringLiteral("654321/6")});
    EXPECT_TRUE(sheet.entry()->pin().isEmpty()) << "a saved sheet forgets the digits";
}

TEST_F(RestoreSettingsTest, TheMethodControlsFollowThePushedState)
{
    NimboRestoreProtectionOptions &o = options();
    NimbrellaSettings &s = controller->settings();
    int configure = 0, verify = 0;
    // These handlers replace the controller's, so the controls only raise the counters. No state
    // comes back unless the test pushes it through the sync calls.
    s.onConfigureRestorePIN = [&](QWidget *) { ++configure; };
    s.onVerifyRestore = [&](bool) { ++verify; };
    // QComboBox has no query for hidden rows, so its list view is asked. Row 0 stands for no
    // method, row 1 for the password and row 2 for the PIN.
    auto itemHidden = [&](int row) { return static_cast<QListView *>(o.restoreMethodPicker->view())->isRowHidden(row); };

    // Off: the switch only opens the method card.
    EXPECT_TRUE(o.restoreMethodGroup->isHidden());
    o.verifyRestoreToggle->click();
    EXPECT_TRUE(o.verifyRestoreToggle->isChecked());
    EXPECT_FALSE(o.restoreMethodGroup->isHidden());
    // The options for the protected rest screen wait until verification is really on, not merely
    // switched on here.
    EXPECT_TRUE(o.protectedRestGroup->isHidden());
    EXPECT_EQ(o.restoreMethodPicker->currentIndex(), 0);
    // Neither handler has run: without a chosen method there is nothing to verify or store.
    EXPECT_EQ(configure + verify, 0);
    // QComboBox emits activated only for a user's choice, so the handler is called by hand after
    // the index is set.
    o.restoreMethodPicker->setCurrentIndex(2);
    o.changeRestoreMethod();
    EXPECT_EQ(configure, 1);
    EXPECT_EQ(o.restoreMethodPicker->currentIndex(), 0) << "until the controller pushes a PIN";

    // On with a six-digit PIN.
    o.syncRestorePIN(6, false);
    // Together the two calls stand in for the controller reporting a six-digit PIN with
    // verification on.
    o.syncRestoreVerification(true, false);
    // With a method in force, no method is not a choice any more, so its row is hidden.
    EXPECT_TRUE(itemHidden(0));
    EXPECT_EQ(o.restoreMethodPicker->currentIndex(), 2);
    EXPECT_FALSE(o.restorePINRow->isHidden());
    EXPECT_TRUE(o.systemVerificationHint->isHidden());
    EXPECT_FALSE(o.protectedRestGroup->isHidden());
    o.restoreMethodPicker->setCurrentIndex(2);
    o.changeRestoreMethod();
    EXPECT_EQ(configure, 1) << "the method in force again does nothing";
    // The click would turn the switch off by itself. The control has to restore it and only pass
    // on the request.
    o.verifyRestoreToggle->click();
    EXPECT_EQ(verify, 1);
    EXPECT_TRUE(o.verifyRestoreToggle->isChecked()) << "off only after the controller's check";

    // Choosing the password: confirmation first, controls disabled meanwhile.
    o.restoreMethodPicker->setCurrentIndex(1);
    o.changeRestoreMethod();
    auto *confirmation = qobject_cast<SettingsActionConfirmation *>(SettingsSheet::attachedSheet(window()));
    ASSERT_TRUE(confirmation);
    // The sheet cannot be confirmed at once, and the controls behind it are disabled so that no
    // second change can start meanwhile.
    EXPECT_FALSE(confirmation->action()->isEnabled());
    EXPECT_FALSE(o.restoreMethodPicker->isEnabled());
    EXPECT_FALSE(o.verifyRestoreToggle->isEnabled());
    EXPECT_FALSE(o.changeRestorePINButton->isEnabled());
    confirmation->cancelOperation();
    // Cancelling clears the pending choice and puts the picker back on the PIN, the method still
    // in force.
    EXPECT_FALSE(s.choosingSystemRestoreMethod);
    EXPECT_EQ(o.restoreMethodPicker->currentIndex(), 2);
    EXPECT_TRUE(o.restoreMethodPicker->isEnabled());

    // On without a PIN.
    o.syncRestorePIN(std::nullopt, false);
    EXPECT_EQ(o.restoreMethodPicker->currentIndex(), 1);
    EXPECT_FALSE(o.systemVerificationHint->isHidden());
    EXPECT_TRUE(o.restorePINRow->isHidden());
}

TEST_F(RestoreSettingsTest, ProtectedRestOptionsAreRefusedWhileCovered)
{
    NimboRestoreProtectionOptions &o = options();
    EXPECT_TRUE(o.protectedCustomTextToggle->isChecked());
    // One click must leave both player controls and track info stored as on.
    o.protectedPlayerControlsToggle->click();
    NimboProtectedRestOptions stored = NimboProtectedRestOptions::load(controller->defaults);
    EXPECT_TRUE(stored.showsPlayerControls && stored.showsTrackInfo);

    controller->toggleCover();
    // The click flips the switch before anything can refuse it, so a refusal has to restore the
    // switch as well as leave the stored option alone.
    o.protectedClockToggle->click();
    EXPECT_TRUE(o.protectedClockToggle->isChecked()) << "the refused change springs back";
    EXPECT_TRUE(NimboProtectedRestOptions::load(controller->defaults).showsClock);
}

TEST_F(RestoreSettingsTest, KeyboardAndPresentationRowsFollowTheirState)
{
    NimboRestoreProtectionOptions &o = options();
    NimbrellaSettings &s = controller->settings();
    // The first argument is whether keyboard protection is on, the second whether access is
    // granted. With protection off the access row stays hidden whatever the second says.
    s.syncKeyboardProtection(false, true);
    EXPECT_TRUE(o.keyboardAccessRow->isHidden());
    s.syncKeyboardProtection(true, false);
    EXPECT_FALSE(o.keyboardAccessRow->isHidden());
    EXPECT_EQ(o.keyboardAccessStatus->text(), L("当前版本未授权"));
    EXPECT_TRUE(o.keyboardAccessButton->isHidden());
    s.syncKeyboardProtection(true, true);
    EXPECT_EQ(o.keyboardAccessStatus->text(), L("当前版本已授权"));
    // The button is hidden with and without access here; the status text is what tells the two
    // states apart.
    EXPECT_TRUE(o.keyboardAccessButton->isHidden());
    EXPECT_EQ(o.keyboardProtectionHint->text(), L("所有显示器都进入休息模式时拦截按键。岚帷快捷键和媒体键仍可用。"));

    // The second argument reports screen mirroring. The switch shows the setting, while the status
    // row appears only when mirroring has paused reminders and automatic actions.
    o.syncPresentationProtection(true, false);
    EXPECT_TRUE(o.presentationProtectionSwitch->isChecked());
    EXPECT_TRUE(o.presentationProtectionStatusRow->isHidden());
    o.syncPresentationProtection(true, true);
    EXPECT_FALSE(o.presentationProtectionStatusRow->isHidden());
    EXPECT_EQ(o.presentationProtectionStatus->text(), L("屏幕镜像中 · 提醒和自动操作已暂停"));
}
