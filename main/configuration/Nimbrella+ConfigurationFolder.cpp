// The connected configuration folder: choosing, disconnecting, and reading it
// in the background, every 5 s while the configuration page is showing.
#include "main/Nimbrella.h"

#include "main/configuration/NimboConfigurationQueue.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

constexpr int kFolderPollMilliseconds = 5000;

} // namespace

void Nimbrella::updateConfigurationFolderMonitoring(bool visible)
{
    // 1.
    if (visible && configurationFolder().isConnected()) {
        if (configurationFolderTimer)
            return;
        refreshConfigurationFolder();
        configurationFolderTimer = m_platform.clock().createTimer();
        configurationFolderTimer->setSingleShot(false);
        connect(configurationFolderTimer.get(), &ClockTimer::timeout, this, [this] { refreshConfigurationFolder(); });
        configurationFolderTimer->start(kFolderPollMilliseconds);
        return;
    }
    // 2.
    configurationFolderTimer.reset();
}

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
    // 1, 2.
    if (!configurationFolder().isConnected() || configurationFolderLoad)
        return;
    // 3.
    const QUuid token = QUuid::createUuid();
    configurationFolderLoad = token;
    UserDefaults *store = &defaults;
    NimboConfigurationQueue::run<NimboConfigurationFolder::Contents>(
        this, [store] { return NimboConfigurationFolder(*store).read(); },
        [this, token](NimboConfigurationQueue::Outcome<NimboConfigurationFolder::Contents> outcome) {
            // 4.
            if (configurationFolderLoad != token)
                return;
            configurationFolderLoad.reset();
            synchronizedConfigurations.clear();
            if (outcome.value) {
                // 5. The first file read wins an identifier.
                for (const NimboConfigurationProfile &profile : std::as_const(outcome.value->profiles))
                    if (!synchronizedConfigurations.contains(profile.id))
                        synchronizedConfigurations.insert(profile.id, profile);
                showConfigurationFolderName(outcome.value->name);
            } else {
                // 6. No alert: polling goes on and a later read restores the list.
                showConfigurationFolderName(L("无法打开同步文件夹"));
            }
            // 7.
            refreshConfigurationProfiles();
        });
}

void Nimbrella::chooseConfigurationFolder(QWidget *window)
{
    auto chosen = [this](std::optional<QString> path) {
        // 2.
        if (!path)
            return;
        // 3. A read in flight will be dropped.
        const QUuid token = QUuid::createUuid();
        configurationFolderLoad = token;
        const QString folder = *path;
        NimboConfigurationQueue::run<QByteArray>(
            this, [folder] { return NimboConfigurationFolder::bookmark(folder); },
            [this, token, folder](NimboConfigurationQueue::Outcome<QByteArray> outcome) {
                // 4.
                if (configurationFolderLoad != token)
                    return;
                configurationFolderLoad.reset();
                // 5. The previous connection stays.
                if (!outcome.value) {
                    showConfigurationError(QStringLiteral("无法打开同步文件夹"), std::nullopt);
                    return;
                }
                // 6.
                defaults.setValue(QLatin1String(NimboConfigurationFolder::kBookmarkKey), *outcome.value);
                synchronizedConfigurations.clear();
                refreshConfigurationProfiles();
                showConfigurationFolderName(QFileInfo(folder).fileName());
                configurationFolderTimer.reset();
                refreshConfigurationFolder();
                updateConfigurationFolderMonitoring(m_settings && m_settings->isShowingConfigurationSettings());
            });
    };
    if (chooseConfigurationFolderPath) {
        chooseConfigurationFolderPath(window, chosen);
        return;
    }
    // 1.
    auto *panel = new QFileDialog(window, L("选择文件夹…"));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    QPointer<QFileDialog> guard(panel);
    QPointer<Nimbrella> self(this);
    const bool shown = SettingsSheet::begin(window, panel, [guard, self, chosen](int response) {
        if (!self)
            return;
        if (!guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty())
            chosen(std::nullopt);
        else
            chosen(guard->selectedFiles().constFirst());
    });
    if (!shown)
        delete panel;
}

void Nimbrella::disconnectConfigurationFolder()
{
    // 1. The folder's files stay where they are.
    defaults.remove(QLatin1String(NimboConfigurationFolder::kBookmarkKey));
    // 2.
    configurationFolderTimer.reset();
    configurationFolderLoad.reset();
    synchronizedConfigurations.clear();
    // 3.
    showConfigurationFolderName(std::nullopt);
    // 4.
    refreshConfigurationProfiles();
}
