// The configuration page: export and import, the saved and synchronised
// profiles with apply and delete, the connected folder and the reset. It only
// asks and reports; the application controller does the work and pushes the
// lists back.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/RestoreDefaultsConfirmation.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

namespace {

// Title on the left, control at the right edge: the label keeps its natural width and the stretch
// takes the rest. Plain text format stops Qt from reading markup into a title.
QWidget *plainConfigurationRow(const QString &title, QWidget *control)
{
    QWidget *row = SettingsPageKit::wrappingRow(control);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(13));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    SettingsAccessibility::labelControl(label, control);
    return row;
}

// Joins several buttons into one widget, because plainConfigurationRow takes a single control.
// Without margins the cluster lines up like a lone button.
QWidget *buttonCluster(const QList<QWidget *> &buttons)
{
    auto *cluster = new QWidget;
    auto *layout = new QHBoxLayout(cluster);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *button : buttons)
        layout->addWidget(button, 0, Qt::AlignVCenter);
    return cluster;
}

// Written into a button's object name and parsed back by selectedConfigurationProfile.
// QUuid::fromString accepts the form without braces and ignores case, so the round trip gives the
// same id.
QString profileIdentifier(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

// The settings object is the connection's context, so the connection ends when either it or the
// button is destroyed.
QPushButton *NimbrellaSettings::configurationButton(const QString &title, void (NimbrellaSettings::*action)())
{
    auto *button = new QPushButton(title);
    button->setFont(settingsFont(13));
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

// Builds the whole page anew from the stored notice, profiles, synchronised ids and folder name;
// no row is updated in place. The setters therefore store their value first and call this only
// while the page is showing. The order in the list is the order of the sections.
void NimbrellaSettings::refreshConfigurationPage()
{
    QList<QWidget *> sections;
    // 1.
    sections << group(L("导入与导出"),
                      {plainConfigurationRow(L("配置文件"),
                                             buttonCluster({configurationButton(L("导出配置…"), &NimbrellaSettings::exportConfiguration),
                                                            configurationButton(L("导入配置…"), &NimbrellaSettings::importConfiguration)}))},
                      12, false);
    // The notice stays through every rebuild until setConfigurationNotice replaces or clears it.
    if (configurationNotice) {
        QLabel *notice = wrappingHint(*configurationNotice);
        notice->setObjectName(QStringLiteral("configurationNotice"));
        sections << notice;
    }
    // 2.
    if (!configurationProfiles.isEmpty()) {
        // An empty profile list leaves out the whole section, heading included.
        QList<QWidget *> rows;
        for (const NimboConfigurationProfile &profile : configurationProfiles) {
            auto *name = new SettingsElidedLabel(profile.name, settingsFont(13));
            // The saved time is shown in local time in a fixed pattern, for example 2024/03/05
            // 09:07.
            const QString date = profile.savedDate().toLocalTime().toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
            QLabel *detail = new SettingsElidedLabel(
                synchronizedConfigurationIDs.contains(profile.id) ? L("%@ · 同步文件夹", date) : date, settingsFont(11));
            detail->setToolTip(QString());
            // A palette role instead of a fixed colour lets the secondary text follow the theme.
            detail->setForegroundRole(QPalette::PlaceholderText);

            auto *apply = new QPushButton(L("应用…"));
            apply->setFont(settingsFont(13));
            // The button carries only the profile's id. The click looks it up in the list held at
            // that moment, so a profile removed in the meantime is not applied.
            apply->setObjectName(profileIdentifier(profile.id));
            // The visible text is the same in every row, so the accessible name adds the profile's
            // name to tell the buttons apart.
            apply->setAccessibleName(L("应用 %@", profile.name));
            connect(apply, &QPushButton::clicked, this, [this, apply] { applyConfigurationProfile(apply); });

            auto *trash = new QToolButton;
            styleShortcutAction(trash, QStringLiteral("trash"));
            trash->setObjectName(profileIdentifier(profile.id));
            // This button has no text of its own here: the accessible name and the tooltip say
            // what it does and to which profile.
            trash->setAccessibleName(L("删除 %@", profile.name));
            trash->setToolTip(L("删除 %@", profile.name));
            connect(trash, &QToolButton::clicked, this, [this, trash] { deleteConfigurationProfile(trash); });

            rows << configurationListRow({name, detail}, {apply, trash});
        }
        sections << settingsGroup(L("已保存的配置"), separatedSettingsRows(rows), 8, false, true);
    }
    // 3. Only a connected folder is shown; new folders are not offered here.
    if (configurationFolderName) {
        // Eliding in the middle keeps both the start and the end of a long folder name readable.
        auto *name = new SettingsElidedLabel(*configurationFolderName, settingsFont(13), nullptr, Qt::ElideMiddle);
        QPushButton *disconnect = configurationButton(L("断开"), &NimbrellaSettings::disconnectConfigurationFolder);
        disconnect->setToolTip(L("只断开本机与文件夹的关联"));
        QLabel *hint = wrappingHint(L("可读取此文件夹中已有的同步配置。新的配置请使用导出与导入。"));
        sections << group(L("同步文件夹"),
                          {configurationListRow({name}, {configurationButton(L("选择文件夹…"),
                                                                             &NimbrellaSettings::chooseConfigurationFolder),
                                                         disconnect}),
                           hint},
                          12, false);
    }
    // 4.
    sections << group(L("初始设置"),
                      {plainConfigurationRow(L("重置 Nimbrella"),
                                             configurationButton(L("恢复初始设置…"), &NimbrellaSettings::resetConfiguration))},
                      12, false);
    installSettingsSections(sections, configurationPage);
}

// Takes the lists pushed by the controller and rebuilds the page only when something visible
// differs. Without that check each background read could replace the rows under the pointer or the
// keyboard focus.
void NimbrellaSettings::syncConfigurationProfiles(const QList<NimboConfigurationProfile> &profiles,
                                                  const QSet<QUuid> &synchronizedIDs,
                                                  const std::optional<QByteArray> &synchronizedBookmark)
{
    // 1. The configurations themselves are not compared: the rows do not show them.
    bool unchanged = profiles.size() == configurationProfiles.size();
    // Order counts, as profiles are compared by position. The size test comes first and guards the
    // index: with 3 new and 2 old profiles the loop does not start.
    for (qsizetype i = 0; unchanged && i < profiles.size(); ++i)
        unchanged = profiles[i].id == configurationProfiles[i].id && profiles[i].name == configurationProfiles[i].name
                    && profiles[i].savedAt == configurationProfiles[i].savedAt;
    // 2.
    configurationProfiles = profiles;
    // Profiles and bookmark are stored before the early return because the rows do not show all of
    // them. A profile with the same id, name and time may hold other settings, and a later click
    // has to use the current ones.
    synchronizedConfigurationBookmark = synchronizedBookmark;
    // 3.
    if (unchanged && synchronizedIDs == synchronizedConfigurationIDs)
        return;
    // 4.
    synchronizedConfigurationIDs = synchronizedIDs;
    // With the page not showing, only the fields change.
    if (isShowingConfigurationSettings())
        refreshConfigurationPage();
}

// An empty optional takes the notice away. Setting the same text again does not rebuild the page.
void NimbrellaSettings::setConfigurationNotice(const std::optional<QString> &notice)
{
    if (notice == configurationNotice)
        return;
    configurationNotice = notice;
    if (isShowingConfigurationSettings())
        refreshConfigurationPage();
}

// Finds the profile a row's button stands for. It returns a copy, which stays valid when the list
// is replaced while a question is open. The result is empty for a null button, a missing or
// malformed id, or a profile no longer in the list.
std::optional<NimboConfigurationProfile> NimbrellaSettings::selectedConfigurationProfile(const QAbstractButton *button) const
{
    if (!button || button->objectName().isEmpty())
        return std::nullopt;
    // Text that is not a UUID gives a null id, which the next check turns away.
    const QUuid id = QUuid::fromString(button->objectName());
    if (id.isNull())
        return std::nullopt;
    for (const NimboConfigurationProfile &profile : configurationProfiles)
        if (profile.id == id)
            return profile;
    return std::nullopt;
}

void NimbrellaSettings::applyConfigurationProfile(const QAbstractButton *button)
{
    // 1.
    const std::optional<NimboConfigurationProfile> profile = selectedConfigurationProfile(button);
    if (!profile || !m_window->isVisible())
        return;
    // 2, 3. The question keeps the profile it was asked about.
    QPointer<NimbrellaSettings> self(this);
    SettingsActionConfirmation::present(m_window, m_clock, L("应用「%@」？", profile->name), profile->applicationDetail(),
                                        L("应用"), true, 0, {}, [self, chosen = *profile] {
                                            // The answer comes later: the settings object may have
                                            // been destroyed by then, for instance when a language
                                            // change recreates it, and the callback may not be
                                            // set.
                                            if (self && self->onApplyConfigurationProfile)
                                                self->onApplyConfigurationProfile(chosen);
                                        });
}

// One path for local and synchronised profiles. They differ in the wording of the question and in
// the bookmark, which stays empty for a local profile.
void NimbrellaSettings::deleteConfigurationProfile(const QAbstractButton *button)
{
    // 1.
    const std::optional<NimboConfigurationProfile> profile = selectedConfigurationProfile(button);
    if (!profile)
        return;
    // 2.
    std::optional<QByteArray> bookmark;
    QString detail = L("将删除「%@」。", profile->name);
    // A synchronised profile is deleted from the connected folder, so without a bookmark there is
    // no folder to name and no question is asked.
    if (synchronizedConfigurationIDs.contains(profile->id)) {
        if (!synchronizedConfigurationBookmark)
            return;
        // The bookmark is copied when the question is asked. If another folder is connected before
        // the answer, the handler still receives the one the question was about.
        bookmark = synchronizedConfigurationBookmark;
        detail = L("「%@」将从同步文件夹中删除。", profile->name);
    }
    // 3, 4.
    if (!m_window->isVisible())
        return;
    QPointer<NimbrellaSettings> self(this);
    SettingsActionConfirmation::present(m_window, m_clock, L("删除配置？"), detail, L("删除"), true, 0, {},
                                        [self, chosen = *profile, bookmark] {
                                            if (self && self->onDeleteConfigurationProfile)
                                                self->onDeleteConfigurationProfile(chosen, bookmark);
                                        });
}

// Does nothing while a sheet is attached to the window, so a second panel cannot open over it.
// Import and folder choice follow the same rule. The window is passed on for the controller to
// use.
void NimbrellaSettings::exportConfiguration()
{
    if (!SettingsSheet::attachedSheet(m_window) && onExportConfiguration)
        onExportConfiguration(m_window);
}

void NimbrellaSettings::importConfiguration()
{
    if (!SettingsSheet::attachedSheet(m_window) && onImportConfiguration)
        onImportConfiguration(m_window);
}

void NimbrellaSettings::chooseConfigurationFolder()
{
    if (!SettingsSheet::attachedSheet(m_window) && onChooseConfigurationFolder)
        onChooseConfigurationFolder(m_window);
}

// Acts at once, without a question or a sheet check.
void NimbrellaSettings::disconnectConfigurationFolder()
{
    if (onDisconnectConfigurationFolder)
        onDisconnectConfigurationFolder();
}

// Passes the request on only after a confirmed answer. The controller then makes its own checks
// and may still refuse.
void NimbrellaSettings::resetConfiguration()
{
    if (SettingsSheet::attachedSheet(m_window))
        return;
    QPointer<NimbrellaSettings> self(this);
    RestoreDefaultsConfirmation::present(m_window, m_clock, [self](bool confirmed) {
        if (confirmed && self && self->onResetConfiguration)
            self->onResetConfiguration();
    });
}
