/*
 * Builds the controls for reminder cards on the rest screen and passes the user's picks to the
 * window's callbacks. Data runs in two directions: the sync methods put stored state into the
 * pickers, and the change methods turn a picked row back into a value. Both directions depend on
 * row numbers, so each picker's rows must match the list its values come from: a fixed one for
 * corners, one kept by the window for displays.
 */
#include "main/settings/NimboRestReminderScreenOptions.h"

#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/Localization.h"
#include "main/styles/OverlayEnumerations.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// The order must match the titles added to the position picker in the constructor, because a row
// number is used directly as an index here: row 2 is the bottom left.
const QList<NimboRestReminderPosition> kCorners{NimboRestReminderPosition::topLeft, NimboRestReminderPosition::topRight,
                                                NimboRestReminderPosition::bottomLeft,
                                                NimboRestReminderPosition::bottomRight};

} // namespace

NimboRestReminderScreenOptions::NimboRestReminderScreenOptions(NimbrellaSettings &settings)
    : QObject(&settings), globalRestContentButton(new QPushButton(L("打开休息画面全局设置…"))),
      restReminderPositionPicker(new QComboBox), restReminderDisplayPicker(new QComboBox),
      m_settings(settings), m_positionPicker(restReminderPositionPicker), m_displayPicker(restReminderDisplayPicker),
      m_globalRestContentButton(globalRestContentButton)
{
    globalRestContentButton->setFont(settingsFont(13, QFont::Normal));
    globalRestContentButton->setAccessibleName(L("打开休息画面全局设置…"));
    connect(globalRestContentButton, &QPushButton::clicked, &settings, &NimbrellaSettings::openGlobalRestContent);
    for (const QString &title : {L("左上"), L("右上"), L("左下"), L("右下")})
        restReminderPositionPicker->addItem(title);
    restReminderPositionPicker->setAccessibleName(L("休息画面提醒位置"));
    restReminderDisplayPicker->setAccessibleName(L("休息画面提醒显示器"));
    // QComboBox emits activated for a pick by the user but not for setCurrentIndex, so a sync from
    // the controller does not come back as a change.
    connect(restReminderPositionPicker, &QComboBox::activated, this,
            &NimboRestReminderScreenOptions::changeRestReminderPosition);
    connect(restReminderDisplayPicker, &QComboBox::activated, this,
            &NimboRestReminderScreenOptions::changeRestReminderDisplayTarget);
}

// If group() was never called, the controls made in the constructor have no parent and nothing
// else would delete them. The QPointers turn null when a page deletes its controls, which the raw
// public pointers do not, so the check has to use the former.
NimboRestReminderScreenOptions::~NimboRestReminderScreenOptions()
{
    // The pickers belong to the page once it is built, and may be gone with it.
    for (const QPointer<QWidget> &control : {QPointer<QWidget>(m_positionPicker), QPointer<QWidget>(m_displayPicker),
                                             QPointer<QWidget>(m_globalRestContentButton)})
        if (control && !control->parent())
            delete control.data();
}

QWidget *NimboRestReminderScreenOptions::group()
{
    if (m_group)
        return m_group;
    QWidget *displayRow = rowWithHint(
        SettingsPageKit::row(L("休息画面提醒显示器"), restReminderDisplayPicker),
        SettingsPageKit::wrappingHint(L("跟随休息范围时，只在已遮罩的显示器上显示。全部显示器或指定显示器也可在未遮罩的屏幕上显示。")));
    m_group = SettingsPageKit::group(
        L("休息画面提醒"), {SettingsPageKit::row(L("岚帷提醒"), globalRestContentButton),
                          SettingsPageKit::row(L("休息画面提醒位置"), restReminderPositionPicker), displayRow});
    return m_group;
}

void NimboRestReminderScreenOptions::syncRestReminderPosition(NimboRestReminderPosition position)
{
    // A position missing from kCorners gives -1 from indexOf, which is raised to 0, so the picker
    // shows the top left.
    restReminderPositionPicker->setCurrentIndex(std::max<int>(0, int(kCorners.indexOf(position))));
}

void NimboRestReminderScreenOptions::syncRestReminderDisplays(const NimboRestReminderDisplayTarget &target,
                                                              const QList<QPair<QString, QString>> &displays)
{
    using Mode = NimboRestReminderDisplayTarget::Mode;
    // The returned choices are kept because changeRestReminderDisplayTarget looks up the picked
    // row in them; they have to be replaced whenever the picker's rows are.
    m_settings.restReminderDisplayChoices =
        NimbrellaSettings::syncDisplayTargetPicker(restReminderDisplayPicker, target, displays, [](Mode mode) {
            switch (mode) {
            case Mode::automatic: return L("自动选择一台");
            case Mode::restScope: return L("跟随休息范围");
            case Mode::allDisplays: return L("全部显示器");
            case Mode::specificDisplay: break;
            }
            return QString();
        });
}

void NimboRestReminderScreenOptions::changeRestReminderPosition(int index)
{
    if (index < 0 || index >= kCorners.size())
        return;
    if (m_settings.onRestReminderPositionChange)
        m_settings.onRestReminderPositionChange(kCorners.at(index));
}

void NimboRestReminderScreenOptions::changeRestReminderDisplayTarget(int index)
{
    const QList<NimboRestReminderDisplayTarget> &choices = m_settings.restReminderDisplayChoices;
    if (index < 0 || index >= choices.size())
        return;
    // Nothing is stored here; without a callback the pick only changes what the picker shows.
    if (m_settings.onRestReminderDisplayTargetChange)
        m_settings.onRestReminderDisplayTargetChange(choices.at(index));
}
