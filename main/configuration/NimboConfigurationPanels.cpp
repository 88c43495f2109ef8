/*
 * Builds the file dialogs for exporting, importing and choosing a folder, and hands the chosen
 * path to a callback. Each chooser only sets up its dialog; presentPanel() then shows it as a
 * sheet on the window and turns the response into a path or nothing. No configuration is read or
 * written here.
 */
#include "main/configuration/NimboConfigurationPanels.h"

#include "main/configuration/NimboConfigurationProfile.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/ReadableFileTypes.h"
#include "main/shell/Localization.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace {

// Named, as the panel's list of file types shows it.
QString configurationFilter()
{
    return ReadableFileTypes::nameFilter(L("配置文件"), {QStringLiteral("*.") + QLatin1String(NimboConfigurationProfile::kExtension)});
}

void presentPanel(QWidget *window, QFileDialog *panel, NimboConfigurationPanels::Done done)
{
    // Not the program's working folder, which means nothing to the user.
    panel->setDirectory(QDir::homePath());
    // The callback may outlive the dialog, so it holds a guarded pointer that turns null on
    // deletion; a vanished dialog is answered like a cancelled one.
    QPointer<QFileDialog> guard(panel);
    const bool shown = SettingsSheet::begin(window, panel, [guard, done](int response) {
        if (!guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(guard->selectedFiles().constFirst());
    });
    // A sheet that did not begin leaves the dialog without use, so it is deleted here.
    if (!shown)
        delete panel;
}

} // namespace

void NimboConfigurationPanels::chooseExportFile(QWidget *window, Done done)
{
    auto *panel = new QFileDialog(window, L("导出配置"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(configurationFilter());
    // Added by the dialog when the typed name has no suffix: "Office" becomes
    // "Office.nimbrellaconfig".
    panel->setDefaultSuffix(QLatin1String(NimboConfigurationProfile::kExtension));
    panel->selectFile(QStringLiteral("Nimbrella.nimbrellaconfig"));
    SettingsSheet::addFilePanelNote(
        panel, L("配置包含样式、自定义文字和模式。模式的显示器分配仅在原 Mac 恢复。外部媒体、授权和提醒不会导出。"));
    presentPanel(window, panel, std::move(done));
}

void NimboConfigurationPanels::chooseImportFile(QWidget *window, Done done)
{
    auto *panel = new QFileDialog(window, L("导入配置"));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(configurationFilter());
    presentPanel(window, panel, std::move(done));
}

void NimboConfigurationPanels::chooseFolder(QWidget *window, Done done)
{
    auto *panel = new QFileDialog(window, L("选择文件夹"));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    presentPanel(window, panel, std::move(done));
}
