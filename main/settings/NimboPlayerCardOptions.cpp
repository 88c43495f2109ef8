/*
 * Ties the player card's controls to the settings window. A user's action goes from a control's
 * signal to a handler here, which checks it and calls a callback stored on the window. State comes
 * back through the sync methods, which set the widgets and recompute what is enabled. The request
 * and check flags, the last access answer and the display choices are kept on the window, not in
 * this object. The window's own forwarding methods at the end create this object on first use.
 */
#include "main/settings/NimboPlayerCardOptions.h"

#include "main/automation/NimboAutomationStyleOverlay.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsAlert.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/Localization.h"
#include "main/styles/OverlayEnumerations.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The pop-up's items, in the order of the positions.
const QList<NimboOverlayCardPosition> kPlayerCardPositions{
    NimboOverlayCardPosition::topRight,    NimboOverlayCardPosition::topLeft,      NimboOverlayCardPosition::bottomRight,
    NimboOverlayCardPosition::bottomLeft,  NimboOverlayCardPosition::bottomCenter, NimboOverlayCardPosition::custom};

// Index of the custom entry in kPlayerCardPositions, counted from topRight at 0. It has to change
// with that list.
constexpr int kPlayerCustomIndex = 5;

} // namespace

NimboPlayerCardOptions::NimboPlayerCardOptions(NimbrellaSettings &settings)
    : QObject(&settings), nimboPlayerToggle(new NimboSwitch), nimboPlayerDisplayPicker(new QComboBox),
      nimboPlayerPositionPicker(new QComboBox), editNimboPlayerPositionButton(new QPushButton(L("在预览中调整…"))),
      nimboPlayerStatus(new QLabel), nimboPlayerAccessButton(new QPushButton(L("授权控制…"))), m_settings(settings)
{
    nimboPlayerToggle->setAccessibleName(L("播放器"));
    nimboPlayerDisplayPicker->setAccessibleName(L("播放器显示器"));
    // Same order as kPlayerCardPositions, because an item's index is used to look up its position:
    // item 4 is bottomCenter.
    for (const QString &title : {L("右上"), L("左上"), L("右下"), L("左下"), L("底部居中"), L("自定义位置")})
        nimboPlayerPositionPicker->addItem(title);
    nimboPlayerPositionPicker->setAccessibleName(L("播放器位置"));
    nimboPlayerAccessButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nimboPlayerStatus->setWordWrap(true);
    SettingsPageKit::configureHint(nimboPlayerStatus);
    // Set after configureHint, so that this width is the one that stands.
    nimboPlayerStatus->setMaximumWidth(QWIDGETSIZE_MAX);
    // At most two lines.
    nimboPlayerStatus->setMaximumHeight(nimboPlayerStatus->fontMetrics().lineSpacing() * 2 + 2);
    // The controls start without a parent. Each is remembered through a QPointer, which turns null
    // if a page that has taken the control destroys it first.
    for (QWidget *control : {static_cast<QWidget *>(nimboPlayerToggle), static_cast<QWidget *>(nimboPlayerDisplayPicker),
                             static_cast<QWidget *>(nimboPlayerPositionPicker),
                             static_cast<QWidget *>(editNimboPlayerPositionButton), static_cast<QWidget *>(nimboPlayerStatus),
                             static_cast<QWidget *>(nimboPlayerAccessButton)})
        m_controls.append(control);

    // The callback runs before the refresh, so state that it changes on the window during the call
    // is already shown.
    connect(nimboPlayerToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (m_settings.onGlobalRestContentChange)
            m_settings.onGlobalRestContentChange(NimboAutomationStyleOverlay::player, on);
        refreshNimboPlayerControls();
    });
    connect(nimboPlayerAccessButton, &QPushButton::clicked, this, &NimboPlayerCardOptions::requestNimboPlayerAccess);
    connect(nimboPlayerDisplayPicker, &QComboBox::activated, this, &NimboPlayerCardOptions::changeNimboPlayerDisplayTarget);
    connect(nimboPlayerPositionPicker, &QComboBox::activated, this, &NimboPlayerCardOptions::changeNimboPlayerPosition);
    connect(editNimboPlayerPositionButton, &QPushButton::clicked, this,
            &NimboPlayerCardOptions::openNimboPlayerPositionEditor);
    refreshNimboPlayerControls();
}

NimboPlayerCardOptions::~NimboPlayerCardOptions()
{
    // Deletes only what nothing else owns: a control with a parent is left to that parent, and a
    // null pointer means it is already gone. The display picker, which group() never places, is
    // one that can still be parentless here.
    for (const QPointer<QWidget> &control : std::as_const(m_controls))
        if (control && !control->parent())
            delete control.data();
}

QWidget *NimboPlayerCardOptions::group()
{
    if (m_group)
        return m_group;
    // Adding the button and the status line to this widget's layout gives them a parent, which
    // takes them out of the destructor's care.
    auto *access = new QWidget;
    auto *layout = new QVBoxLayout(access);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(SettingsPageKit::row(L("播放器控制"), nimboPlayerAccessButton));
    layout->addWidget(nimboPlayerStatus);
    // The switch itself is the player's row of the global rest-screen settings.
    m_group = SettingsPageKit::group(L("播放器设置页签"), {access});
    return m_group;
}

// A pending request hides a pending check, and both hide the stored answer: (true, true, granted)
// gives the requesting text. With nothing pending and no answer the text is empty, and the status
// line is hidden.
QString NimboPlayerCardOptions::statusText(bool requesting, bool checking, std::optional<NimboPlayerAccess> access)
{
    if (requesting)
        return L("正在请求播放器授权…");
    if (checking)
        return L("正在检查播放器权限…");
    if (!access)
        return QString();
    // No default case, so a compiler can warn when an enumerator is added without a text.
    switch (*access) {
    case NimboPlayerAccess::needsAuthorization: return L("尚未授权控制播放器。");
    case NimboPlayerAccess::granted: return L("已允许控制播放器。");
    case NimboPlayerAccess::denied: return L("请在系统设置的「自动化」中允许控制播放器。");
    case NimboPlayerAccess::unavailable: return L("暂时无法连接播放器。请确认播放器已打开。");
    case NimboPlayerAccess::noRunningPlayer: return L("请先打开 Apple Music 或 Spotify，再授权控制。");
    }
    return QString();
}

// Derives the controls from the switch and the window's flags and calls no callback, so it can
// follow a change of either without a report going out.
void NimboPlayerCardOptions::refreshNimboPlayerControls()
{
    // 1. The display and position rows are on no page; their controls follow all the same.
    const bool on = nimboPlayerToggle->isChecked();
    nimboPlayerDisplayPicker->setEnabled(on);
    refreshOverlayPositionAvailability();
    // 2.
    const bool requesting = m_settings.isRequestingNimboPlayerAccess;
    const bool checking = m_settings.isCheckingNimboPlayerAccess;
    // Blocked while a request or check is pending, so that a second cannot start on top of it.
    // Having been granted access does not block it.
    nimboPlayerAccessButton->setEnabled(!requesting && !checking);
    // 3.
    const QString text = statusText(requesting, checking, m_settings.nimboPlayerAccess);
    nimboPlayerStatus->setText(text);
    nimboPlayerStatus->setVisible(!text.isEmpty());
}

void NimboPlayerCardOptions::refreshOverlayPositionAvailability()
{
    const bool enabled = nimboPlayerToggle->isChecked();
    nimboPlayerPositionPicker->setEnabled(enabled);
    const bool custom = nimboPlayerPositionPicker->currentIndex() == kPlayerCustomIndex;
    editNimboPlayerPositionButton->setVisible(custom);
    const QPushButton *preview = m_settings.previewButton;
    // Needs the switch on, the custom item chosen and a preview button that is itself enabled.
    // With the switch on and item 5 chosen, a disabled preview button still keeps this one
    // disabled, and its tooltip is carried over too.
    editNimboPlayerPositionButton->setEnabled(enabled && custom && preview && preview->isEnabled());
    editNimboPlayerPositionButton->setToolTip(preview ? preview->toolTip() : QString());
}

void NimboPlayerCardOptions::syncNimboPlayer(bool enabled, std::optional<NimboPlayerAccess> access)
{
    nimboPlayerToggle->setChecked(enabled);
    // No answer means only the switch is synced: a pending request stays pending and the access
    // button stays disabled.
    if (!access) {
        refreshNimboPlayerControls();
        return;
    }
    // Read before the flag is cleared, because the alert below depends on whether this answer ends
    // a request the user made.
    const bool wasRequesting = m_settings.isRequestingNimboPlayerAccess;
    m_settings.isRequestingNimboPlayerAccess = false;
    m_settings.isCheckingNimboPlayerAccess = false;
    m_settings.nimboPlayerAccess = access;
    refreshNimboPlayerControls();
    QMainWindow *window = m_settings.window();
    // The alert is for a user who asked and has no player running. It is left out when the window
    // is hidden or already has a dialog as a direct child; the status line has been updated by
    // then in either case.
    if (*access != NimboPlayerAccess::noRunningPlayer || !wasRequesting || !window->isVisible()
        || window->findChild<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *alert = new QMessageBox(QMessageBox::Information, L("请先打开播放器"),
                                  L("请先打开 Apple Music 或 Spotify，再授权控制。"), QMessageBox::NoButton, window);
    alert->setText(L("请先打开播放器"));
    alert->setInformativeText(L("请先打开 Apple Music 或 Spotify，再授权控制。"));
    alert->addButton(L("好"), QMessageBox::AcceptRole);
    SettingsAlert::keepRoomForTitle(alert);
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the alert has to delete itself when it closes.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

// The returned choices must belong to the same filling of the picker, since
// changeNimboPlayerDisplayTarget looks them up by item index.
void NimboPlayerCardOptions::syncNimboPlayerDisplays(const NimboRestReminderDisplayTarget &target,
                                                     const QList<QPair<QString, QString>> &displays)
{
    // The pop-up's own mode titles are the player card's.
    m_settings.nimboPlayerDisplayChoices =
        NimbrellaSettings::syncDisplayTargetPicker(nimboPlayerDisplayPicker, target, displays);
}

void NimboPlayerCardOptions::syncNimboPlayerPosition(NimboOverlayCardPosition position)
{
    // indexOf gives -1 for a position not in the list, which max turns into 0, topRight;
    // bottomLeft gives 3. Setting the index from code does not emit activated, so nothing is
    // reported back.
    nimboPlayerPositionPicker->setCurrentIndex(std::max<int>(0, int(kPlayerCardPositions.indexOf(position))));
    refreshOverlayPositionAvailability();
}

void NimboPlayerCardOptions::requestNimboPlayerAccess()
{
    // Without a callback nothing would ever answer, so the method returns before it raises the
    // flag that disables the button.
    if (m_settings.isRequestingNimboPlayerAccess || m_settings.isCheckingNimboPlayerAccess
        || !m_settings.onRequestNimboPlayerAccess)
        return;
    // Raised before the callback: an answer that arrives during the call goes through
    // syncNimboPlayer, which must find the flag set and clear it. Raised afterwards, it would stay
    // set and block the button.
    m_settings.isRequestingNimboPlayerAccess = true;
    refreshNimboPlayerControls();
    m_settings.onRequestNimboPlayerAccess();
}

void NimboPlayerCardOptions::changeNimboPlayerDisplayTarget(int index)
{
    // An empty choice list rejects every index, so an activation before the first display sync
    // does nothing.
    if (!nimboPlayerToggle->isChecked() || index < 0 || index >= m_settings.nimboPlayerDisplayChoices.size()
        || !m_settings.onNimboPlayerDisplayTargetChange)
        return;
    m_settings.onNimboPlayerDisplayTargetChange(m_settings.nimboPlayerDisplayChoices.at(index));
}

void NimboPlayerCardOptions::changeNimboPlayerPosition(int index)
{
    if (!nimboPlayerToggle->isChecked() || index < 0 || index >= kPlayerCardPositions.size())
        return;
    // Comes before the report and does not depend on a callback, so the edit button follows a
    // switch to or from the custom item at once.
    refreshOverlayPositionAvailability();
    if (m_settings.onNimboPlayerPositionChange)
        m_settings.onNimboPlayerPositionChange(kPlayerCardPositions.at(index));
}

void NimboPlayerCardOptions::openNimboPlayerPositionEditor()
{
    // The method is public and can be called without a click, so it tests the button's state
    // itself.
    if (!editNimboPlayerPositionButton->isEnabled() || !m_settings.onEditNimboPlayerPosition)
        return;
    m_settings.dismissColorPanel();
    m_settings.onEditNimboPlayerPosition(m_settings.window()->screen());
}

// ---- The window's side --------------------------------------------------------------------------

NimboPlayerCardOptions &NimbrellaSettings::playerCardOptions()
{
    // The new object takes the window as its QObject parent and is deleted along with it.
    if (!m_playerCardOptions)
        m_playerCardOptions = new NimboPlayerCardOptions(*this);
    return *m_playerCardOptions;
}

void NimbrellaSettings::syncNimboPlayer(bool enabled, std::optional<NimboPlayerAccess> access)
{
    playerCardOptions().syncNimboPlayer(enabled, access);
}

void NimbrellaSettings::refreshNimboPlayerControls()
{
    playerCardOptions().refreshNimboPlayerControls();
}
