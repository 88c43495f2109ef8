// The general page's application group: starting at login, the menu-bar
// icon and its picture, the Dock icon and the way back to the settings when
// no icon shows, the interface language and the setup guide.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/ReadableFileTypes.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Each language under its own name; only "follow the system" is translated.
QStringList languageTitles()
{
    // The order must match AppLanguage::allCases(), because the picker stores no data and both
    // applicationGroup and changeLanguage treat its index as a position in that list. Choosing the
    // third title, index 2, reports languages[2]. A language added to one list needs the same
    // place in the other.
    return {L("跟随系统"), QStringLiteral("English"), QStringLiteral("日本語"), QStringLiteral("Deutsch"),
            QStringLiteral("Français"), QStringLiteral("한국어"), QStringLiteral("简体中文"), QStringLiteral("繁體中文")};
}

// The icon's picture scaled to 17 on its longer side, as the menu bar shows it.
QIcon pickerImage(MenuIcon icon, const std::optional<QByteArray> &custom)
{
    // Before a picture has been imported, the custom entry has nothing of its own to draw, so it
    // shows a general photo symbol.
    if (icon == MenuIcon::custom && !custom)
        return SettingsSymbols::icon(QStringLiteral("photo"));
    return icon.image(false, custom.value_or(QByteArray()));
}

} // namespace

// Makes most of the controls itself but expects languagePicker and runSetupGuideButton to exist
// already. The order inside matters too: refreshIcons and syncMenuBarVisibility use members
// created just before they are called.
QWidget *NimbrellaSettings::applicationGroup()
{
    loginToggle = new NimboSwitch;
    loginToggle->setAccessibleName(L("登录时启动 Nimbrella"));
    connect(loginToggle, &NimboSwitch::clicked, this, &NimbrellaSettings::changeLoginItem);
    loginHint = wrappingHint();
    loginHint->hide();

    menuBarToggle = new NimboSwitch;
    menuBarToggle->setAccessibleName(L("显示菜单栏图标"));
    connect(menuBarToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (onMenuBarVisibilityChange)
            onMenuBarVisibilityChange(on);
    });

    iconPicker = new QComboBox;
    iconPicker->setFont(settingsFont(13));
    iconPicker->setAccessibleName(L("图标样式"));
    iconPicker->setIconSize(QSize(17, 17));
    // activated fires for a choice by the user and not for setCurrentIndex, so refreshIcons can
    // rebuild the list without setting off changeIcon.
    connect(iconPicker, qOverload<int>(&QComboBox::activated), this, &NimbrellaSettings::changeIcon);
    iconStyleRow = row(L("图标样式"), iconPicker);
    refreshIcons(selectedMenuIcon);

    // Linux desktops have no Dock: the switch stays off and says why, and the
    // stored choice is kept for configuration profiles.
    dockToggle = new NimboSwitch;
    dockToggle->setAccessibleName(L("显示 Dock 图标"));
    dockToggle->setEnabled(false);
    connect(dockToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (onDockIconChange)
            onDockIconChange(on);
    });
    dockHint = wrappingHint();

    iconRecoveryHint = wrappingHint();
    // Gives the hints their first texts, and so must follow the creation of both switches, the
    // icon row and both hints. With the icon shown and a tray host assumed, the recovery hint
    // starts hidden.
    syncMenuBarVisibility(true, false, true, std::nullopt);

    languagePicker->addItems(languageTitles());
    const std::optional<AppLanguage> stored =
        AppLanguage::fromRawValue(m_defaults.value(QStringLiteral("appLanguage")).toString());
    // A stored text that names no known language falls back to System. The index found here picks
    // a title from languageTitles, which is why the two orders must agree.
    languagePicker->setCurrentIndex(int(AppLanguage::allCases().indexOf(stored.value_or(AppLanguage::System))));
    connect(languagePicker, qOverload<int>(&QComboBox::activated), this, &NimbrellaSettings::changeLanguage);

    runSetupGuideButton->setFont(settingsFont(13));
    runSetupGuideButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    for (QLabel *hint : {loginHint, dockHint, iconRecoveryHint})
        hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return settingsGroup(L("应用程序"),
                         QList<QWidget *>{rowWithHint(row(L("登录时启动"), loginToggle), loginHint),
                                          row(L("显示菜单栏图标"), menuBarToggle), iconStyleRow,
                                          rowWithHint(row(L("显示 Dock 图标"), dockToggle), dockHint), iconRecoveryHint,
                                          row(L("界面语言"), languagePicker), row(L("快速设置"), runSetupGuideButton)},
                         12, false, true);
}

// Shows the given state without calling any callback itself. The recovery hint appears when
// neither the menu bar nor the Dock offers a way back: shown with no tray host and no Dock icon
// gives (false || true) && true, so it is visible; with a Dock icon it is hidden in every case.
void NimbrellaSettings::syncMenuBarVisibility(bool shown, bool dockShown, bool trayHostRuns,
                                              const std::optional<QString> &recoveryShortcut)
{
    menuBarToggle->setChecked(shown);
    // The choice of picture means nothing while the icon is off, so the whole row goes, label
    // included.
    iconStyleRow->setVisible(shown);
    dockHint->setText(trayHostRuns ? L("此桌面没有 Dock，Nimbrella 的图标只显示在菜单栏。")
                                   : L("此桌面既没有 Dock 也没有托盘，Nimbrella 的图标不会显示。"));
    // The switch is disabled, so the reason is also given to screen readers as its description. It
    // is read back from the label, which must have its new text first.
    dockToggle->setAccessibleDescription(dockHint->text());
    iconRecoveryHint->setText(recoveryShortcut
                                  ? L("可按 %@，或在 Finder 的「应用程序」中重新打开岚帷进入设置。", *recoveryShortcut)
                                  : L("可在 Finder 的「应用程序」中重新打开岚帷进入设置。"));
    // Without a tray host the icon is no way back, shown or not.
    iconRecoveryHint->setVisible((!shown || !trayHostRuns) && !dockShown);
}

void NimbrellaSettings::changeLanguage()
{
    const int index = languagePicker->currentIndex();
    const QList<AppLanguage> languages = AppLanguage::allCases();
    // A combo box reports -1 when nothing is selected, and a title without a matching language
    // would lie past the end; both are ignored.
    if (index < 0 || index >= languages.size())
        return;
    // The choice is only passed on; nothing is stored here.
    if (onLanguageChange)
        onLanguageChange(languages[index]);
}

// ---- The menu-bar icon -----------------------------------------------------------------

void NimbrellaSettings::refreshIcons(MenuIcon selected)
{
    // 1.
    selectedMenuIcon = selected;
    // The list is rebuilt from scratch because the custom entry's picture depends on customIcon,
    // so that member must be current before the call. Each item carries its raw value as data,
    // which findData uses to select it again and changeIcon to identify it. A value that is not
    // found gives -1, raised to 0, the first entry.
    iconPicker->clear();
    // 2.
    for (const MenuIcon icon : MenuIcon::allCases())
        iconPicker->addItem(pickerImage(icon, customIcon), icon.title(), icon.rawValue());
    // 3.
    iconPicker->setCurrentIndex(std::max(0, iconPicker->findData(selected.rawValue())));
}

void NimbrellaSettings::changeIcon()
{
    // 1.
    const std::optional<MenuIcon> icon = MenuIcon::fromRawValue(iconPicker->currentData().toString());
    if (!icon)
        return;
    // 2.
    if (*icon != MenuIcon::custom) {
        // A built-in icon takes effect at once. customIcon is left as it is and handed along, so
        // an imported picture is not lost by switching away from it.
        selectedMenuIcon = *icon;
        if (onIconChange)
            onIconChange(*icon, customIcon);
        return;
    }
    // 3. The pop-up keeps showing the old choice while the panel is open.
    iconPicker->setCurrentIndex(std::max(0, iconPicker->findData(selectedMenuIcon.rawValue())));
    // The patterns limit what the panel lists, but they do not prove that a file holds a picture.
    // importCustomIcon decides that when it loads the data.
    const QStringList pictures = ReadableFileTypes::imagePatterns(
        {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"), QStringLiteral("image/gif"),
         QStringLiteral("image/heic"), QStringLiteral("image/heif"), QStringLiteral("image/bmp"),
         QStringLiteral("image/vnd.microsoft.icon")});
    auto *panel = new QFileDialog(nullptr, L("图标样式"), ReadableFileTypes::picturesFolder(),
                                  ReadableFileTypes::nameFilter(L("图片"), pictures));
    panel->setObjectName(QStringLiteral("menuIconPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    // The callback runs later, when the panel finishes, and either object may be gone by then. A
    // QPointer turns null in that case, while a plain pointer would dangle.
    QPointer<NimbrellaSettings> self(this);
    QPointer<QFileDialog> guard(panel);
    SettingsSheet::begin(m_window, panel, [self, guard](int response) {
        // 4.
        if (!self || !guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty())
            return;
        const QString path = guard->selectedFiles().first();
        // The import is queued so that it runs after the callback has returned: on failure it
        // opens an alert on the same window, which should not happen while the panel is still
        // finishing. The path is copied out because the panel may no longer exist then.
        QMetaObject::invokeMethod(self, [self, path] { if (self) self->importCustomIcon(path); }, Qt::QueuedConnection);
    });
}

// On failure nothing changes: customIcon, the selection and the picker keep their values, and no
// callback runs. That lets a bad file leave an earlier custom picture in use.
bool NimbrellaSettings::importCustomIcon(const QString &path)
{
    const std::optional<QByteArray> data = MenuIcon::importImage(path);
    if (!data) {
        auto *alert = new QMessageBox(QMessageBox::NoIcon, L("无法载入图标"),
                                      L("请选择不超过 5 MB 的有效图片。透明 PNG 在菜单栏里效果最好。"));
        alert->setObjectName(QStringLiteral("menuIconAlert"));
        // The constructor's third argument was the long advice; here the short line replaces it as
        // the main text and the advice moves to the smaller text below.
        alert->setText(L("无法载入图标"));
        alert->setInformativeText(L("请选择不超过 5 MB 的有效图片。透明 PNG 在菜单栏里效果最好。"));
        alert->addButton(L("好"), QMessageBox::AcceptRole);
        // A false result means the alert was not opened, so it is deleted here and does not leak.
        if (!SettingsSheet::begin(m_window, alert, {}))
            delete alert;
        return false;
    }
    // The picture is stored first because refreshIcons draws the custom entry from it. The
    // callback comes last, when the picker and the members already agree with what it reports.
    customIcon = data;
    refreshIcons(MenuIcon::custom);
    if (onIconChange)
        onIconChange(MenuIcon::custom, customIcon);
    return true;
}
