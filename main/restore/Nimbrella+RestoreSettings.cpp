// The controller's side of the restore verification settings: the settings
// window only reports intent; a protected setting is weakened only by someone
// who passes the verification in force, and the PIN setup sheet stores the PIN.
#include "main/Nimbrella.h"

#include "main/restore/NimboPINSetupSheet.h"
#include "main/restore/NimboRestorePIN.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/restore/RestoreSettingKeys.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/restore/NimboPINField.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QMainWindow>
#include <QTimer>

namespace {
using RestoreSettingKeys::kPINLength;
using RestoreSettingKeys::kVerifyRestore;
} // namespace

// Null while m_settings is null. Callers test the result and skip only the update of the view;
// what they write to the defaults does not depend on it.
NimboRestoreProtectionOptions *Nimbrella::restoreSettingsOptions() const
{
    return m_settings ? m_settings->restoreProtection : nullptr;
}

// The value shown is read from the defaults, not from the control, so a switch the user has
// flipped returns to the stored state when the change is refused.
void Nimbrella::syncRestoreSettings(bool pending)
{
    if (NimboRestoreProtectionOptions *options = restoreSettingsOptions())
        options->syncRestoreVerification(defaults.boolValue(kVerifyRestore), pending);
}

// Chooses between the PIN sheet and the system password, then reports later through done. The
// early returns never call completion, so a caller cannot count on hearing back. Example: a PIN of
// length 6 is stored but verification is off, so wasOn is false and the system password is asked
// for, not the PIN.
void Nimbrella::verifyRestoreSetting(const QString &reason, QWidget *window, std::function<void(bool)> completion)
{
    // 1.
    if (screenIsLocked || restoreAuthenticationPending() || pinSetupSheet)
        return;
    // 2.
    const bool wasOn = defaults.boolValue(kVerifyRestore);
    // The answer can arrive after this object is gone. The callbacks hold a QPointer, which turns
    // null on destruction, and test it before they touch any member.
    QPointer<Nimbrella> self(this);
    // 5.
    auto done = [self, completion = std::move(completion)](bool success) {
        if (!self)
            return;
        // The pending state is cleared before the caller hears the result, on refusal as well as
        // success. A completion that then stores a new value syncs the view again itself.
        self->syncRestoreSettings(false);
        // A screen that locked while the prompt was open turns a success into a failure, so
        // nothing is changed behind the lock.
        if (completion)
            completion(success && !self->screenIsLocked);
    };
    // 3. A PIN that cannot be read is not in force: the owner's password stands in.
    const std::optional<int> length = restorePINLength();
    if (length && wasOn && restorePINStore().isReadable(*length)) {
        QWidget *parent = window;
        // changeRestoreVerification() passes no window. The PIN sheet then hangs on the settings
        // window, which must exist and be visible.
        if (!parent) {
            if (!m_settings || !m_settings->window()->isVisible())
                return;
            parent = m_settings->window();
        }
        // Pending is shown only once the PIN sheet has really started.
        if (requestPIN(*length, parent, done))
            if (NimboRestoreProtectionOptions *options = restoreSettingsOptions())
                options->syncRestoreVerification(true, true);
        // This return covers both outcomes: a PIN request that did not start must not fall through
        // to the system password below.
        return;
    }
    // 4.
    requestSystemRestoreSetting(
        reason,
        [self, wasOn] {
            // Runs when the prompt is about to appear and keeps showing the old value, since
            // nothing has been decided yet.
            if (self)
                if (NimboRestoreProtectionOptions *options = self->restoreSettingsOptions())
                    options->syncRestoreVerification(wasOn, true);
        },
        done);
}

// The result tells whether the request started, not whether it was granted; the answer comes
// through completion. enableSystemRestoreVerification() relies on this to report a prompt that
// never opened.
bool Nimbrella::requestSystemRestoreSetting(const QString &reason, std::function<void()> willPrompt,
                                            std::function<void(bool)> completion)
{
    // Our own password prompt is a window of this program: the settings
    // window needs no focus return from another application afterwards.
    return restoreAuthentication().request(reason, std::move(willPrompt), std::move(completion));
}

// Asking for the value already stored ends here, without a prompt.
void Nimbrella::changeRestoreVerification(bool enabled)
{
    // 1.
    if (enabled == defaults.boolValue(kVerifyRestore))
        return;
    // 2.
    QPointer<Nimbrella> self(this);
    verifyRestoreSetting(enabled ? L("开启恢复验证原因") : L("关闭恢复验证原因"), nullptr, [self, enabled](bool success) {
        if (!self || !success)
            return;
        // Turning verification off also forgets the PIN. This happens only after success, so a
        // cancelled prompt leaves both the PIN and the setting as they were.
        if (!enabled)
            self->removeRestorePIN();
        self->applyRestoreVerification(enabled);
    });
}

// Makes no check of its own. Callers must come here only after a successful verification or after
// a first PIN has been saved.
void Nimbrella::applyRestoreVerification(bool enabled)
{
    defaults.setValue(kVerifyRestore, enabled);
    // Only this verified path may lift the protection a running rest began with.
    if (!enabled)
        m_protectedRestSessionID.reset();
    // A rest already on screen takes on the new setting at once instead of at the next start.
    if (!covers.isEmpty()) {
        applyNimboAppearance();
        updateWindows(false, false);
        refreshMenu();
    }
    if (NimboRestoreProtectionOptions *options = restoreSettingsOptions())
        options->syncRestoreVerification(enabled, false);
}

void Nimbrella::removeRestorePIN()
{
    defaults.remove(kPINLength);
    if (NimboRestoreProtectionOptions *options = restoreSettingsOptions())
        options->syncRestorePIN(std::nullopt, false);
    // Both lengths are cleared without asking which one was in use, so a record left under the
    // other length goes too.
    restorePINStore().remove(4);
    restorePINStore().remove(6);
}

// With verification on, the check in force must be passed before the setup sheet opens; with it
// off, the sheet opens directly. If the window cannot take a sheet, the initial choice of method
// is closed instead, unless a setup sheet is already open and will do that itself.
void Nimbrella::configureRestorePIN(QWidget *window)
{
    // 1.
    if (canOpenSettings() && window && window->isVisible() && !pinSetupSheet) {
        if (defaults.boolValue(kVerifyRestore)) {
            QPointer<Nimbrella> self(this);
            QPointer<QWidget> target(window);
            verifyRestoreSetting(L("更改恢复显示验证方式"), window, [self, target](bool success) {
                // Conditions are tested again because they may have changed while the prompt was
                // open.
                if (!self || !success || !self->canOpenSettings())
                    return;
                // The verification's own sheet goes first.
                QTimer::singleShot(0, self, [self, target] {
                    // presentRestorePINSetup() refuses a window that still has a sheet attached,
                    // so it is called from the event loop, after the verification callback has
                    // returned.
                    if (self && target)
                        self->presentRestorePINSetup(target, true);
                });
            });
        } else {
            // Setting the first PIN needs no verification.
            presentRestorePINSetup(window, false);
        }
        return;
    }
    // 2.
    if (!pinSetupSheet)
        closeInitialRestoreMethodChoice();
}

// Ends the first choice of a method, whether the setup sheet was finished, cancelled or could not
// be opened.
void Nimbrella::closeInitialRestoreMethodChoice()
{
    if (!m_settings)
        return;
    m_settings->choosingInitialRestoreMethod = false;
    m_settings->restoreProtection->syncRestoreVerification(m_settings->restoreVerificationEnabled, false);
}

// verificationWasEnabled is what the caller saw when it decided whether a check was needed. If the
// stored value differs by now, that decision no longer holds and no sheet opens. Example: passed
// false, but verification has since been turned on, so false != true and the method returns.
void Nimbrella::presentRestorePINSetup(QWidget *window, bool verificationWasEnabled)
{
    // 1.
    if (!window || !window->isVisible() || SettingsSheet::attachedSheet(window) || !canOpenSettings() || pinSetupSheet
        || defaults.boolValue(kVerifyRestore) != verificationWasEnabled) {
        // 4.
        if (!verificationWasEnabled && !pinSetupSheet)
            closeInitialRestoreMethodChoice();
        return;
    }
    // 2.
    const std::optional<int> current = restorePINLength();
    QPointer<Nimbrella> self(this);
    QPointer<QWidget> target(window);
    // Called by the sheet with the chosen PIN; false means it was not stored. The order protects
    // the old PIN: going from 4 to 6 digits saves the record for 6, then stores length 6, and only
    // then removes the record for 4. If the save fails, the length and the record for 4 are
    // untouched.
    auto save = [self, target, verificationWasEnabled, current](const QString &pin, int length) -> bool {
        // 1.
        if (!self || !target || !target->isVisible() || !self->canOpenSettings()
            || self->defaults.boolValue(kVerifyRestore) != verificationWasEnabled)
            return false;
        // 2.
        const NimboRestorePIN::Verifier verifier = NimboRestorePIN::record(pin, length);
        if (verifier.failure)
            return false;
        // The save() below gives a true value on failure, the reverse of what this lambda returns.
        const NimboRestorePIN::Record record{verifier.bytes, {}};
        // 3. Written and read back, or nothing changes.
        if (self->restorePINStore().save(record, length))
            return false;
        // 4.
        self->defaults.setValue(kPINLength, qint64(length));
        // 5.
        if (current && *current != length)
            self->restorePINStore().remove(*current);
        // 6.
        if (NimboRestoreProtectionOptions *options = self->restoreSettingsOptions())
            options->syncRestorePIN(length, false);
        // 7. Setting the first PIN also turns verification on.
        if (!verificationWasEnabled)
            self->applyRestoreVerification(true);
        return true;
    };
    // Without a PIN the sheet starts at 6 digits; otherwise it starts at the current length.
    auto *sheet = new NimboPINSetupSheet(current.value_or(6), current.has_value(), save);
    // 3.
    pinSetupSheet = sheet;
    // Runs however the sheet ends; the result code is ignored. pinSetupSheet must be cleared here,
    // because while it is set no verification, configuration or second setup can begin.
    SettingsSheet::begin(window, sheet, [self, verificationWasEnabled](int) {
        if (!self)
            return;
        self->pinSetupSheet.clear();
        if (!verificationWasEnabled)
            self->closeInitialRestoreMethodChoice();
    });
    sheet->entry()->setFocus();
}

// Moves to the system password. A PIN in force is asked for first and the system password second,
// so both must be passed; otherwise only the system password is needed.
void Nimbrella::enableSystemRestoreVerification(QWidget *window)
{
    QPointer<Nimbrella> self(this);
    QPointer<QWidget> target(window);
    // Ends the choice in the view. True means a prompt could not be started and shows the
    // feedback; false means a prompt ran its course, granted or refused.
    auto reset = [self](bool feedback) {
        if (!self || !self->m_settings)
            return;
        NimboRestoreProtectionOptions *options = self->m_settings->restoreProtection;
        options->endRestoreMethodChoice();
        options->systemRestoreFeedback->setVisible(feedback);
    };
    const bool hadPIN = restorePINLength().has_value();
    // 3.
    auto step = [self, target, reset, hadPIN] {
        // This may run from the event loop after the PIN sheet, so everything tested at the start
        // is tested again.
        if (!self || !self->canOpenSettings() || !target || !target->isVisible() || SettingsSheet::attachedSheet(target)) {
            reset(true);
            return;
        }
        const bool started = self->requestSystemRestoreSetting(L("开启恢复验证原因"), {}, [self, reset, hadPIN](bool success) {
            if (self && success && !self->screenIsLocked) {
                // The PIN is dropped only now. Passing the PIN and then cancelling the system
                // password leaves the PIN in force.
                if (hadPIN)
                    self->removeRestorePIN();
                self->applyRestoreVerification(true);
            }
            reset(false);
        });
        if (!started)
            reset(true);
    };
    // 1.
    if (canOpenSettings() && window && window->isVisible() && !SettingsSheet::attachedSheet(window) && !pinSetupSheet) {
        const std::optional<int> length = restorePINLength();
        // No PIN is in force if there is no length, verification is off or its record cannot be
        // read. Demanding an unreadable PIN would leave no way to switch.
        if (!length || !defaults.boolValue(kVerifyRestore) || !restorePINStore().isReadable(*length)) {
            step();
            return;
        }
        // Leaving the PIN needs the PIN first.
        const bool asked = requestPIN(*length, window, [self, step, reset](bool success) {
            if (!success) {
                reset(false);
                return;
            }
            // Deferred because step() gives up while a sheet, such as the PIN's own, is still
            // attached to the window.
            if (self)
                QTimer::singleShot(0, self, step);
        });
        if (!asked)
            reset(true);
        return;
    }
    // 2.
    reset(true);
}

// Connects the window's callbacks, then fills in its current state. window.restoreProtection must
// already exist, as it is dereferenced without a test.
void Nimbrella::bindRestoreProtectionSettings(NimbrellaSettings &window)
{
    QPointer<Nimbrella> self(this);
    window.onVerifyRestore = [self](bool enabled) { if (self) self->changeRestoreVerification(enabled); };
    window.onConfigureRestorePIN = [self](QWidget *w) { if (self) self->configureRestorePIN(w); };
    window.onEnableSystemRestoreVerification = [self](QWidget *w) { if (self) self->enableSystemRestoreVerification(w); };
    window.onProtectedRestOptionsChange = [self](const NimboProtectedRestOptions &options) {
        if (self)
            self->changeProtectedRestOptions(options);
    };
    window.onPresentationProtectionChange = [self](bool enabled) {
        if (self)
            self->setPresentationProtectionEnabled(enabled);
    };
    window.onKeyboardProtectionChange = [self](bool enabled) {
        if (self)
            self->setKeyboardProtectionEnabled(enabled);
    };
    // No permission to ask for: the session either lets a program hold the keyboard or not.
    window.onKeyboardAccessRequest = [self] { if (self) self->syncKeyboardProtectionSettings(); };
    window.onKeyboardAccessRefresh = [self] { if (self) self->syncKeyboardProtectionSettings(); };
    syncKeyboardProtectionSettings();
    NimboRestoreProtectionOptions &options = *window.restoreProtection;
    options.syncPresentationProtection(presentationProtectionEnabled(), presentationProtection.isActive());
    options.syncRestorePIN(restorePINLength(), false);
    // A window bound while a verification is running starts out showing it as pending.
    options.syncRestoreVerification(defaults.boolValue(kVerifyRestore), restoreAuthenticationPending());
    options.syncProtectedRestOptions(NimboProtectedRestOptions::load(defaults));
}

void Nimbrella::changeProtectedRestOptions(const NimboProtectedRestOptions &options)
{
    // Only while nothing is covered, nothing is previewed and nothing is being verified.
    if (covers.isEmpty() && mode == NimboMode::clear && !restoreAuthenticationPending())
        options.save(defaults);
    // Always reloaded from the defaults, so a change that was not accepted is replaced in the view
    // by the stored options.
    if (NimboRestoreProtectionOptions *view = restoreSettingsOptions())
        view->syncProtectedRestOptions(NimboProtectedRestOptions::load(defaults));
}
