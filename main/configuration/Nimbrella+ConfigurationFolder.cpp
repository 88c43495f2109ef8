// The connected configuration folder: choosing, disconnecting, and reading it
// in the background, every 5 s while the configuration page is showing.
#include "main/Nimbrella.h"

#include "main/configuration/NimboConfigurationQueue.h"
#include "main/configuration/NimboSynchronizedConfigurations.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Time between background reads. A tick that finds an operation still running does nothing, so
// slow reads do not pile up.
constexpr int kFolderPollMilliseconds = 5000;

} // namespace

// Created on first use and then shared by reading, choosing and disconnecting, so all three work
// on one polling state and one operation token.
NimboSynchronizedConfigurations &Nimbrella::synchronizedConfigurations()
{
    if (!m_synchronizedConfigurations)
        m_synchronizedConfigurations = std::make_unique<NimboSynchronizedConfigurations>(m_platform.clock());
    return *m_synchronizedConfigurations;
}

// Can be called repeatedly with the same value: while polling runs it returns early, without
// another read or a restarted interval. A hidden page and a missing connection both end in
// stopPolling.
void Nimbrella::updateConfigurationFolderMonitoring(bool visible)
{
    NimboSynchronizedConfigurations &folder = synchronizedConfigurations();
    // 1.
    if (visible && configurationFolder().isConnected()) {
        if (folder.isPolling())
            return;
        // Reads at once, so that the page does not depend on the first poll for its list.
        refreshConfigurationFolder();
        folder.startPolling(kFolderPollMilliseconds, [this] { refreshConfigurationFolder(); });
        return;
    }
    // 2.
    folder.stopPolling();
}

// An empty optional removes the folder section from the page. The comparison matters because every
// accepted read ends here: an unchanged name must not rebuild the page at each poll.
void Nimbrella::showConfigurationFolderName(const std::optional<QString> &name)
{
    if (!m_settings || m_settings->configurationFolderName == name)
        return;
    m_settings->configurationFolderName = name;
    if (m_settings->isShowingConfigurationSettings())
        m_settings->refreshConfigurationPage();
}

void Nimbrella::refreshConfigurationFolder()
{
    NimboSynchronizedConfigurations &folder = synchronizedConfigurations();
    // 1, 2.
    if (!configurationFolder().isConnected() || folder.operationRunning())
        return;
    // 3.
    const QUuid token = folder.beginOperation();
    // The background work gets the store's address and builds its own folder object from it
    // instead of touching the controller. The store therefore has to outlive the queued read.
    UserDefaults *store = &defaults;
    NimboConfigurationQueue::run<NimboConfigurationFolder::Contents>(
        this, [store] { return NimboConfigurationFolder(*store).read(); },
        [this, token](NimboConfigurationQueue::Outcome<NimboConfigurationFolder::Contents> outcome) {
            // A folder chosen or disconnected during the read makes this token stale. The result
            // is then discarded before it can change the list or the name.
            NimboSynchronizedConfigurations &folder = synchronizedConfigurations();
            // 4.
            if (!folder.finishOperation(token))
                return;
            if (outcome.value) {
                // 5.
                folder.replace(outcome.value->profiles);
                showConfigurationFolderName(outcome.value->name);
            } else {
                // 6. No alert: polling goes on and a later read restores the list.
                folder.clear();
                // The message travels in the name field, so the folder section stays on the page
                // with its buttons for choosing another folder or disconnecting.
                showConfigurationFolderName(L("无法打开同步文件夹"));
            }
            // 7.
            refreshConfigurationProfiles();
        });
}

void Nimbrella::chooseConfigurationFolder(QWidget *window)
{
    // The panel answers later, when the controller may be gone, so the callback holds a guarded
    // pointer.
    QPointer<Nimbrella> self(this);
    // 1.
    configurationPanels.folder(window, [self](std::optional<QString> path) {
        // 2.
        if (!self || !path)
            return;
        // 3. A read in flight will be dropped.
        const QUuid token = self->synchronizedConfigurations().beginOperation();
        const QString chosen = *path;
        NimboConfigurationQueue::run<QByteArray>(
            self, [chosen] { return NimboConfigurationFolder::bookmark(chosen); },
            [self, token](NimboConfigurationQueue::Outcome<QByteArray> outcome) {
                NimboSynchronizedConfigurations &folder = self->synchronizedConfigurations();
                // 4.
                if (!folder.finishOperation(token))
                    return;
                // 5. The previous connection stays.
                if (!outcome.value) {
                    self->showConfigurationError(QStringLiteral("无法打开同步文件夹"), std::nullopt);
                    return;
                }
                // 6.
                self->defaults.setValue(QLatin1String(NimboConfigurationFolder::kBookmarkKey), *outcome.value);
                folder.clear();
                self->refreshConfigurationProfiles();
                // The name of the folder a picked link leads to, as every read shows it.
                self->showConfigurationFolderName(QFileInfo(QFile::decodeName(*outcome.value)).fileName());
                // With polling still on, updateConfigurationFolderMonitoring would return early
                // and keep the old interval. The explicit read is needed as well, because with the
                // page hidden that call only stops polling. With the page showing, its own read is
                // skipped if this one is still running.
                folder.stopPolling();
                self->refreshConfigurationFolder();
                self->updateConfigurationFolderMonitoring(self->m_settings
                                                          && self->m_settings->isShowingConfigurationSettings());
            });
    });
}

void Nimbrella::disconnectConfigurationFolder()
{
    // 1. The folder's files stay where they are.
    defaults.remove(QLatin1String(NimboConfigurationFolder::kBookmarkKey));
    // 2.
    NimboSynchronizedConfigurations &folder = synchronizedConfigurations();
    folder.stopPolling();
    // Invalidates a read in flight; otherwise its late result could fill the list again after the
    // clear below.
    folder.dropOperation();
    folder.clear();
    // 3.
    showConfigurationFolderName(std::nullopt);
    // 4.
    refreshConfigurationProfiles();
}
