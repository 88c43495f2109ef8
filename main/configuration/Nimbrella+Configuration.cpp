// Configuration profiles in the controller: the list the settings page
// shows, apply, delete, export, import and the one configuration alert.
#include "main/Nimbrella.h"

#include "main/configuration/NimboConfigurationQueue.h"
#include "main/configuration/NimboSynchronizedConfigurations.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/StyleValues.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

// Returned by value, since the store holds nothing but a reference to the settings. Its mutex is
// static, so every store made here shares the same lock.
NimboConfigurationProfileStore Nimbrella::configurationProfiles() { return NimboConfigurationProfileStore(defaults); }

NimboConfigurationFolder Nimbrella::configurationFolder() { return NimboConfigurationFolder(defaults); }

// Connects the settings window's callbacks to the controller. The window keeps these functions and
// might call one after the controller is gone, so each captures a QPointer, which then reads as
// null, and does nothing in that case.
void Nimbrella::bindConfigurationSettings(NimbrellaSettings &window)
{
    QPointer<Nimbrella> self(this);
    window.onConfigurationVisibilityChange = [self](bool visible) {
        if (self)
            self->updateConfigurationFolderMonitoring(visible);
    };
    window.onApplyConfigurationProfile = [self](const NimboConfigurationProfile &shown) {
        if (!self)
            return;
        // Applied only when it is still what the page showed.
        const std::optional<NimboConfigurationProfile> current = self->configurationProfile(shown.id);
        // Equality covers every field, so a profile with the same identifier but a newer savedAt
        // counts as changed and is not applied.
        if (current && *current == shown) {
            self->applyConfigurationProfile(shown);
            return;
        }
        self->refreshConfigurationProfiles();
        // Waits for the next turn of the event loop, so the alert opens after the window's
        // callback has returned and the list has been refreshed.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->showConfigurationError(QStringLiteral("配置已变更，请重新选择后再应用。"), std::nullopt);
        });
    };
    window.onDeleteConfigurationProfile = [self](const NimboConfigurationProfile &profile,
                                                 const std::optional<QByteArray> &bookmark) {
        if (self)
            self->deleteConfigurationProfile(profile, bookmark);
    };
    window.onExportConfiguration = [self](QWidget *from) {
        if (self)
            self->exportConfiguration(from);
    };
    window.onImportConfiguration = [self](QWidget *from) {
        if (self)
            self->importConfiguration(from);
    };
    window.onChooseConfigurationFolder = [self](QWidget *from) {
        if (self)
            self->chooseConfigurationFolder(from);
    };
    window.onDisconnectConfigurationFolder = [self] {
        if (self)
            self->disconnectConfigurationFolder();
    };
    window.onResetConfiguration = [self] {
        if (self)
            self->resetConfiguration();
    };
}

// Merges the stored list with the folder's profiles and hands the result to the settings window.
// It reads the folder only as last remembered in memory, so picking up new files there takes a
// refreshConfigurationFolder.
void Nimbrella::refreshConfigurationProfiles()
{
    // 1. An unreadable stored list shows as empty.
    QList<NimboConfigurationProfile> stored;
    {
        // The lock covers the load alone and is released before the merge and the window update.
        const std::lock_guard<std::mutex> guard(NimboConfigurationProfileStore::lock());
        try {
            stored = configurationProfiles().load();
        } catch (const NimboConfigurationError &) {
        }
    }
    // 2, 3. A folder profile replaces a stored one with the same identifier.
    QList<NimboConfigurationProfile> profiles;
    const QHash<QUuid, NimboConfigurationProfile> &inFolder = synchronizedConfigurations().profiles();
    for (const NimboConfigurationProfile &profile : std::as_const(stored))
        if (!inFolder.contains(profile.id))
            profiles << profile;
    QSet<QUuid> folderIDs;
    for (auto it = inFolder.cbegin(); it != inFolder.cend(); ++it) {
        profiles << it.value();
        folderIDs.insert(it.key());
    }
    // 4.
    std::sort(profiles.begin(), profiles.end(), [](const auto &a, const auto &b) {
        if (a.savedAt != b.savedAt)
            return a.savedAt > b.savedAt;
        // Equal dates need a second criterion: the folder profiles come out of a QHash in no fixed
        // order and std::sort is not stable, so without it such rows could change places between
        // refreshes.
        return a.id.toString(QUuid::WithoutBraces).toUpper() < b.id.toString(QUuid::WithoutBraces).toUpper();
    });
    // 5.
    if (!m_settings)
        return;
    // The window gets the bookmark together with the list it belongs to.
    // deleteConfigurationProfile compares the bookmark it is given with the stored one, which
    // reveals a folder that has changed since.
    const QVariant bookmark = defaults.value(QLatin1String(NimboConfigurationFolder::kBookmarkKey));
    m_settings->syncConfigurationProfiles(profiles, folderIDs,
                                          bookmark.typeId() == QMetaType::QByteArray ? std::optional(bookmark.toByteArray())
                                                                                     : std::nullopt);
}

// Looks in the folder first, the same precedence as in refreshConfigurationProfiles, so the answer
// matches the row shown. An unreadable stored list counts as not found, and the apply callback
// then reports a change.
std::optional<NimboConfigurationProfile> Nimbrella::configurationProfile(const QUuid &id)
{
    if (std::optional<NimboConfigurationProfile> inFolder = synchronizedConfigurations().profile(id))
        return inFolder;
    const std::lock_guard<std::mutex> guard(NimboConfigurationProfileStore::lock());
    try {
        for (const NimboConfigurationProfile &profile : configurationProfiles().load())
            if (profile.id == id)
                return profile;
    } catch (const NimboConfigurationError &) {
    }
    return std::nullopt;
}

bool Nimbrella::canReplaceConfiguration() const
{
    // All three must hold: clear mode, no cover left on screen, and no restore authentication
    // still pending.
    return mode == NimboMode::clear && covers.isEmpty() && !restoreAuthenticationPending();
}

void Nimbrella::refuseConfigurationChange()
{
    // The confirmed request would otherwise end without a trace.
    if (m_settings)
        m_settings->setConfigurationNotice(L("请先结束休息或预览"));
}

void Nimbrella::applyConfigurationProfile(const NimboConfigurationProfile &profile)
{
    // 1.
    if (!canReplaceConfiguration()) {
        // Refused before anything is written, so the settings stay as they were.
        refuseConfigurationChange();
        return;
    }
    if (m_settings)
        m_settings->setConfigurationNotice(std::nullopt);
    // 2.
    const AppLanguage previousLanguage = AppLanguage::current();
    // 3, 4.
    try {
        profile.configuration.apply(defaults, displayStyles(), restorePINLength().has_value());
    } catch (const NimboConfigurationError &) {
        // Returning here also skips the scene change, the schedule callback and the reload, which
        // belong to a successful apply only.
        showConfigurationError(QStringLiteral("无法导入配置"), L("配置文件无效或版本暂不支持。"));
        return;
    }
    // 5.
    if (activeRestScene)
        changeOperationMode(OperationMode::daily, std::nullopt);
    // 6.
    NimboRestScheduleStore &schedules = restSchedule();
    // The callback is optional, and calling an empty std::function would throw.
    if (schedules.onChange)
        schedules.onChange();
    // 7.
    reloadConfiguration(previousLanguage, true);
}

// The bookmark selects the path. With one, the profile is a file in the folder and is deleted on
// the background queue; without one, it is in the stored list and is removed at once. Both refuse
// with profileChanged when the profile is no longer what the page showed.
void Nimbrella::deleteConfigurationProfile(const NimboConfigurationProfile &profile,
                                           const std::optional<QByteArray> &synchronizedBookmark)
{
    using Code = NimboConfigurationError::Code;
    // 1.
    const std::optional<NimboConfigurationProfile> inFolder = synchronizedConfigurations().profile(profile.id);
    // 2.
    if (synchronizedBookmark) {
        const QVariant stored = defaults.value(QLatin1String(NimboConfigurationFolder::kBookmarkKey));
        // Refuses when the folder was disconnected or replaced, when the profile has left it, or
        // when the file now holds other content, such as a newer savedAt under the same
        // identifier.
        if (stored.typeId() != QMetaType::QByteArray || stored.toByteArray() != *synchronizedBookmark || !inFolder
            || !(*inFolder == profile)) {
            reportConfigurationDeletionError(NimboConfigurationError(Code::profileChanged));
            return;
        }
        // The job runs after this function has returned, so it owns copies of the bookmark and the
        // profile instead of the caller's references. The worker part uses the settings pointer
        // and not the controller.
        const QByteArray bookmark = *synchronizedBookmark;
        UserDefaults *store = &defaults;
        NimboConfigurationQueue::run<bool>(
            this,
            [store, profile, bookmark] {
                NimboConfigurationFolder(*store).remove(profile, bookmark);
                return true;
            },
            [this, profile, bookmark](NimboConfigurationQueue::Outcome<bool> outcome) {
                // The folder may have been changed or disconnected while the job waited. Its
                // outcome, even an error, then concerns a folder no longer shown and is ignored.
                const QVariant current = defaults.value(QLatin1String(NimboConfigurationFolder::kBookmarkKey));
                if (current.typeId() != QMetaType::QByteArray || current.toByteArray() != bookmark)
                    return;
                if (outcome.error) {
                    reportConfigurationDeletionError(*outcome.error);
                    return;
                }
                // Removed from memory at once, so the refresh below shows the list without it
                // before the folder has been read again.
                synchronizedConfigurations().remove(profile.id);
                // An operation begun earlier may have read the file before it was deleted.
                // Dropping its token makes finishOperation return false for it, so that old result
                // cannot bring the profile back.
                synchronizedConfigurations().dropOperation();
                refreshConfigurationProfiles();
                refreshConfigurationFolder();
            });
        return;
    }
    // 3.
    if (inFolder) {
        // The request was for a stored profile, but the folder now has one with the same
        // identifier, which hides the stored one in the list.
        reportConfigurationDeletionError(NimboConfigurationError(Code::profileChanged));
        return;
    }
    try {
        // remove takes the store's lock itself; holding it here as well would deadlock.
        configurationProfiles().remove(profile);
    } catch (const NimboConfigurationError &error) {
        reportConfigurationDeletionError(error);
        return;
    }
    refreshConfigurationProfiles();
}

// profileChanged means the page is out of date, so the list and the folder are refreshed before
// the alert asks for a new choice. Any other error gets the plain failure alert without a refresh.
void Nimbrella::reportConfigurationDeletionError(const NimboConfigurationError &error)
{
    if (error.code != NimboConfigurationError::Code::profileChanged) {
        showConfigurationError(QStringLiteral("无法删除配置"), std::nullopt);
        return;
    }
    refreshConfigurationProfiles();
    refreshConfigurationFolder();
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->showConfigurationError(QStringLiteral("配置已变更，请重新选择后再删除。"), std::nullopt);
    });
}

// The panel is opened last in the text but runs first; the numbered steps follow in its callback.
// Settings are captured on the main thread, and only writing the file goes to the queue.
void Nimbrella::exportConfiguration(QWidget *window)
{
    QPointer<Nimbrella> self(this);
    auto chosen = [self](std::optional<QString> path) {
        // 2.
        if (!self || !path)
            return;
        // 3.
        QString name = QFileInfo(*path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Cuts the last extension only: "Desk.v2.nimbrellaconfig" becomes "Desk.v2". A name whose
        // only dot comes first, like ".nimbrellaconfig", is kept whole.
        if (dot > 0)
            name.truncate(dot);
        NimboConfigurationProfile profile;
        // Trimmed after the cut, so a space left at the 80th character goes too.
        profile.name = StyleValues::prefixCharacters(name, 80).trimmed();
        // 4.
        try {
            // The job below carries this snapshot, so settings changed while it waits do not reach
            // the file.
            profile.configuration = NimboConfiguration::capture(self->defaults, self->displayStyles());
        } catch (const NimboConfigurationError &) {
            self->showConfigurationError(QStringLiteral("无法导出配置"), std::nullopt);
            return;
        }
        // 5.
        profile.id = QUuid::createUuid();
        profile.savedAt = Clock::referenceSeconds(self->m_platform.clock().now());
        // 6. Success shows nothing.
        const QString target = *path;
        NimboConfigurationQueue::run<bool>(
            self,
            [profile, target] {
                profile.exportTo(target);
                return true;
            },
            [self](NimboConfigurationQueue::Outcome<bool> outcome) {
                if (self && outcome.error)
                    self->showConfigurationError(QStringLiteral("无法导出配置"), std::nullopt);
            });
    };
    // 1.
    configurationPanels.exportFile(window, chosen);
}

// Reads the chosen file on the queue, then asks for confirmation on the window that started the
// import. Nothing is applied until the user confirms.
void Nimbrella::importConfiguration(QWidget *window)
{
    QPointer<Nimbrella> self(this);
    // The window can be closed while the panel is open or the file is being read; the QPointer
    // turns null then, and the result is dropped.
    QPointer<QWidget> sheetHost(window);
    auto chosen = [self, sheetHost](std::optional<QString> path) {
        // 2.
        if (!self || !path)
            return;
        // 3.
        const QString source = *path;
        NimboConfigurationQueue::run<NimboConfigurationProfile>(
            self, [source] { return NimboConfigurationProfile::importFile(source); },
            [self, sheetHost](NimboConfigurationQueue::Outcome<NimboConfigurationProfile> outcome) {
                // 4. Dropped when nobody can see the answer.
                if (!self || !sheetHost || !sheetHost->isVisible() || SettingsSheet::attachedSheet(sheetHost))
                    return;
                if (outcome.error) {
                    self->showConfigurationError(QStringLiteral("无法导入配置"), L("配置文件无效或版本暂不支持。"));
                    return;
                }
                // An imported profile is applied only, never stored.
                const NimboConfigurationProfile profile = *outcome.value;
                // Confirming goes through applyConfigurationProfile, which checks again whether a
                // change is allowed, since a rest may have started while the sheet was open.
                SettingsActionConfirmation::present(sheetHost, self->m_platform.clock(), L("应用「%@」？", profile.name),
                                                    profile.applicationDetail(), L("导入并应用"), true, 0, {},
                                                    [self, profile] {
                                                        if (self)
                                                            self->applyConfigurationProfile(profile);
                                                    });
            });
    };
    // 1.
    configurationPanels.importFile(window, chosen);
}

// Translates the title itself but shows the details as given, so callers pass the title as its key
// and the details already translated.
void Nimbrella::showConfigurationError(const QString &title, const std::optional<QString> &details)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, QString(), L(title), QMessageBox::NoButton);
    // Shows the text literally; by default QMessageBox guesses whether a text is rich text and
    // would interpret markup in it.
    alert->setTextFormat(Qt::PlainText);
    alert->setObjectName(QStringLiteral("configurationError"));
    if (details)
        alert->setInformativeText(*details);
    alert->addButton(L("好"), QMessageBox::AcceptRole);
    // 2. A sheet of the first visible window with a toolbar and no sheet: in practice the settings window.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *main = qobject_cast<QMainWindow *>(window);
        // begin comes last in the condition, so it is tried only on a window that passed the other
        // tests. If it returns false, the search goes on with the next window.
        if (main && main->isVisible() && main->menuWidget()
            && !SettingsSheet::attachedSheet(main) && SettingsSheet::begin(main, alert, [](int) {}))
            return;
    }
    // Without a host window the alert stands alone and has no parent, so it must delete itself on
    // closing. open() returns at once, which keeps the caller from blocking until the user
    // answers.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->open();
}
