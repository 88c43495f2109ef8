// The shortcuts page: one row per global shortcut with its key caps, record
// and clear-or-restore buttons, and the recording of a new combination.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/DisplaySettingsArtwork.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/settings/SettingsSymbols.h"
#include "main/settings/ShortcutKeycap.h"
#include "main/settings/ShortcutKeys.h"
#include "main/settings/ShortcutRecordingMonitor.h"
#include "main/shell/Localization.h"
#include "main/settings/SettingsAccessibility.h"
#include "platform/HotKeyCodes.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Dynamic properties of the row buttons: the shortcut they act on and which
// of the two actions they are.
constexpr const char *kShortcutID = "shortcutID";
constexpr const char *kShortcutAction = "shortcutAction";
// Compared again when the focus is restored, to tell the record button from the clear or restore
// button beside it.
const QString kRecordAction = QStringLiteral("toggleRecording");

// A code as shortcutKeyCode returns it, not a Qt::Key value.
constexpr quint32 kEscapeCode = 53;


QIcon overlayIcon(ShortcutOverlay overlay)
{
    // There is no default case, so a compiler can warn when a new overlay is left out. The empty
    // icon below covers a value outside the enumeration.
    switch (overlay) {
    case ShortcutOverlay::text: return QIcon(QPixmap::fromImage(makeTextIcon(14, QFont::DemiBold)));
    case ShortcutOverlay::clock: return SettingsSymbols::icon(QStringLiteral("clock"));
    case ShortcutOverlay::reminder: return SettingsSymbols::icon(QStringLiteral("bell.badge"));
    case ShortcutOverlay::snoozeReminder: return SettingsSymbols::icon(QStringLiteral("clock.arrow.circlepath"));
    case ShortcutOverlay::pauseReminders: return SettingsSymbols::icon(QStringLiteral("bell.slash"));
    case ShortcutOverlay::shortRest: return SettingsSymbols::icon(QStringLiteral("cup.and.saucer"));
    case ShortcutOverlay::openSettings: return SettingsSymbols::icon(QStringLiteral("gearshape"));
    case ShortcutOverlay::statusMenu: return SettingsSymbols::icon(QStringLiteral("square.stack"));
    }
    return QIcon();
}

QIcon rowIcon(const ShortcutSetting &setting)
{
    switch (setting.target) {
    case ShortcutSetting::Target::display: return DisplaySettingsArtwork::image(setting.isBuiltIn);
    case ShortcutSetting::Target::scope: {
        const QIcon pair = SettingsSymbols::icon(QStringLiteral("display.2"));
        // The first symbol may have no icon. The second then stands in, so that the row does not
        // lose its picture.
        return pair.isNull() ? SettingsSymbols::icon(QStringLiteral("rectangle.on.rectangle")) : pair;
    }
    case ShortcutSetting::Target::mode: return setting.modeIcon;
    case ShortcutSetting::Target::overlay:
        // An overlay row that names no overlay gets an empty icon, though refreshShortcutSettings
        // still lists it with the content rows.
        return setting.overlay ? overlayIcon(*setting.overlay) : QIcon();
    }
    return QIcon();
}

// The label as caps: each leading modifier name alone, the key name as one.
QStringList keyCaps(const QString &label)
{
    QStringList caps;
    QString rest = label;
    // The names are gone through again until a whole pass removes nothing, so the order of the
    // modifiers in the label need not match the order of the name list.
    for (bool found = true; found;) {
        found = false;
        for (const QString &name : shortcutModifierNames())
            if (rest.startsWith(name + QLatin1Char('+')) && rest.size() > name.size() + 1) {
                // The size test keeps at least one character for the key. If "Ctrl" is a modifier
                // name, "Ctrl++" gives the caps "Ctrl" and "+", while a bare "Ctrl+" stays whole
                // as one cap.
                caps << name;
                rest.remove(0, name.size() + 1);
                found = true;
            }
    }
    if (!rest.isEmpty())
        caps << rest;
    return caps;
}

// The text width every one-character cap gets, whatever its character, so
// that rows whose keys differ ("M", "0") line their caps up.
int singleKeyCapTextWidth(const QFont &font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    // The wide characters stand for the rest: the largest of their advances becomes the minimum
    // width of the cap's text.
    for (const QChar c : QStringLiteral("MW@%"))
        widest = std::max(widest, metrics.horizontalAdvance(c));
    return widest;
}

// The style's own hint leaves a push button's title barely any room at its
// sides: this gives it the style's margin and frame at each side.
void giveTitleRoom(QPushButton *button)
{
    const QStyle *style = button->style();
    const int inset = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
        + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // With a margin of 6, a frame of 2 and a title 80 wide, the button is at least 80 + 2 * 8 = 96
    // wide. The title and font must be set before this is called, as later changes do not alter
    // the minimum.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * inset);
}

QWidget *keyCapsView(const std::optional<QString> &label)
{
    auto *caps = new QWidget;
    auto *layout = new QHBoxLayout(caps);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Without a shortcut the text for "not set" takes the place of the key, in a single cap with
    // the secondary label style.
    const QStringList texts = label ? keyCaps(*label) : QStringList{L(QStringLiteral("未设置"))};
    for (const QString &text : texts) {
        auto *cap = new ShortcutKeycap;
        QLabel *name = label ? new QLabel(text) : SettingsPageKit::secondaryLabel(text, 13);
        name->setTextFormat(Qt::PlainText);
        name->setFont(settingsFont(13));
        // Longer names such as a function key keep their natural width. The placeholder is left
        // out even if its translation were one character long.
        if (label && text.size() == 1) {
            name->setAlignment(Qt::AlignCenter);
            name->setMinimumWidth(singleKeyCapTextWidth(name->font()));
        }
        cap->stack()->addWidget(name);
        layout->addWidget(cap);
    }
    // The accessible text is the whole label, not its separate caps, so the combination is read as
    // one. Without a label, the list holds just the placeholder and its first entry is used.
    const QString shown = label.value_or(texts.value(0));
    caps->setAccessibleName(L(QStringLiteral("当前快捷键：%@"), shown));
    caps->setAccessibleDescription(shown);
    return caps;
}

QToolButton *rowButton(const QString &id, const QString &title, const QString &action)
{
    auto *button = new QToolButton;
    button->setText(title);
    button->setFont(settingsFont(13));
    // The two properties let shortcutButtons and the focus handling find the button again after
    // the rows have been rebuilt.
    button->setProperty(kShortcutID, id);
    button->setProperty(kShortcutAction, action);
    return button;
}

} // namespace

// ---- Frame ------------------------------------------------------------------------

void NimbrellaSettings::configureShortcutsPage()
{
    shortcutsPage = new QWidget;
    // The scroll area starts without rows. refreshShortcutSettings fills it once this page is the
    // selected tab.
    shortcutsList = new QScrollArea;
    SettingsAccessibility::leaveFocusToControls(shortcutsList);
    shortcutsList->setFrameShape(QFrame::NoFrame);
    shortcutsList->setWidgetResizable(true);

    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);
    separator->setFixedHeight(1);

    auto *title = new QLabel(L(QStringLiteral("快捷键管理")));
    title->setTextFormat(Qt::PlainText);
    title->setFont(settingsFont(13));
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *reset = new QPushButton(L(QStringLiteral("恢复默认快捷键…")));
    reset->setObjectName(QStringLiteral("resetAllShortcuts"));
    reset->setFont(settingsFont(13));
    reset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Called after the font and title are set, because the width is measured from both.
    giveTitleRoom(reset);
    QObject::connect(reset, &QPushButton::clicked, this, [this] { resetAllShortcuts(); });

    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(22, 12, 22, 16);
    barLayout->addWidget(title, 0, Qt::AlignVCenter);
    barLayout->addStretch(1);
    barLayout->addWidget(reset, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout(shortcutsPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The list alone has a stretch factor, so it takes the spare height while the separator and
    // the reset bar stay below it and do not scroll away.
    column->addWidget(shortcutsList, 1);
    column->addWidget(separator);
    column->addWidget(bar);
}

// ---- Rebuild ----------------------------------------------------------------------

QList<QAbstractButton *> NimbrellaSettings::shortcutButtons(QWidget *in, const QString &id)
{
    QList<QAbstractButton *> found;
    // A scroll area that has no content yet hands over a null widget, which simply yields no
    // buttons.
    if (!in)
        return found;
    // A match ends the search in that branch, since a button's own children are not looked at.
    // Other widgets are searched depth first, so a row's buttons come out in the order of the
    // widget tree.
    if (auto *button = qobject_cast<QAbstractButton *>(in); button && button->property(kShortcutID).toString() == id) {
        found << button;
        return found;
    }
    for (QObject *child : in->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            found += shortcutButtons(widget, id);
    return found;
}

// Rebuilds the whole page from what the shortcutSettings callback returns. Row actions and
// recording change their state first and then call this, so a message or recording mark set later
// would not show until the next call. On another tab nothing is built and the state waits in its
// fields.
void NimbrellaSettings::refreshShortcutSettings()
{
    // 1.
    if (m_selectedItemIdentifier != shortcutsTab || !shortcutSettings)
        return;
    // 2.
    const QList<ShortcutSetting> rows = shortcutSettings();
    // Noted before the rebuild, because the focused button belongs to the old rows. Id and action
    // are kept instead of a pointer, which could dangle afterwards.
    QString focusedID, focusedAction;
    if (auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        focused && shortcutsList->isAncestorOf(focused)) {
        focusedID = focused->property(kShortcutID).toString();
        focusedAction = focused->property(kShortcutAction).toString();
    }
    // 3.
    if (recordingID && std::none_of(rows.cbegin(), rows.cend(), [this](const ShortcutSetting &r) { return r.id == *recordingID; }))
        stopRecording();

    // 4. Sections by target, each keeping the provider's order.
    QList<QWidget *> scope, displays, modes, content, reminders, application;
    // Kept apart so that it can follow the scope rows, wherever the provider placed it. It belongs
    // to the batch controls, not to the overlay sections. If several rows carried this overlay,
    // the last would be the one shown.
    QWidget *shortRest = nullptr;
    for (const ShortcutSetting &setting : rows) {
        QWidget *built = shortcutRow(setting);
        switch (setting.target) {
        case ShortcutSetting::Target::scope: scope << built; break;
        case ShortcutSetting::Target::display: displays << built; break;
        case ShortcutSetting::Target::mode: modes << built; break;
        case ShortcutSetting::Target::overlay:
            // An overlay row without a value counts as text and so goes to the content section
            // instead of being lost.
            switch (setting.overlay.value_or(ShortcutOverlay::text)) {
            case ShortcutOverlay::text:
            case ShortcutOverlay::clock: content << built; break;
            case ShortcutOverlay::reminder:
            case ShortcutOverlay::snoozeReminder:
            case ShortcutOverlay::pauseReminders: reminders << built; break;
            case ShortcutOverlay::shortRest: shortRest = built; break;
            case ShortcutOverlay::openSettings:
            case ShortcutOverlay::statusMenu: application << built; break;
            }
            break;
        }
    }
    if (shortRest)
        scope << shortRest;

    // 5.
    auto section = [](const QString &title, const QList<QWidget *> &sectionRows, const QList<QWidget *> &extra) {
        // The extra widgets are appended after the rows have been separated, so hints get no
        // divider line from that call.
        SettingsCard *card = SettingsPageKit::card(SettingsPageKit::separatedSettingsRows(sectionRows) + extra, 8, false);
        return SettingsPageKit::settingsSection(title, card, nullptr, true);
    };
    QList<QWidget *> sections;
    // The explanation goes in first and thus stands above all the shortcut sections. The rows
    // below remain, with the caps of unavailable shortcuts disabled by shortcutRow.
    if (shortcutsUnavailableReason) {
        auto *why = new QLabel(*shortcutsUnavailableReason);
        why->setObjectName(QStringLiteral("shortcutsUnavailable"));
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        why->setTextInteractionFlags(Qt::TextSelectableByMouse);
        why->setFont(settingsFont(13));
        QList<QWidget *> explanation{why};
        if (!shortcutsExampleCommand.isEmpty()) {
            // Whole on one line, so that nothing wraps inside an argument and
            // a selection pastes into a shell as it stands.
            auto *command = new QLabel(shortcutsExampleCommand);
            command->setObjectName(QStringLiteral("shortcutsExampleCommand"));
            command->setTextFormat(Qt::PlainText);
            command->setWordWrap(false);
            command->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // The system's fixed font may come in another size, so it takes the size of the
            // explanation above it.
            fixed.setPointSizeF(why->font().pointSizeF());
            command->setFont(fixed);
            explanation << command;
        }
        sections << SettingsPageKit::card(explanation, 8, false);
    }

    auto *scopeHint = new QLabel(L(QStringLiteral("在「%@ → %@」选择当前范围包含的显示器。"), L(QStringLiteral("屏幕遮罩")),
                                   L(QStringLiteral("显示器"))));
    scopeHint->setTextFormat(Qt::PlainText);
    scopeHint->setWordWrap(true);
    SettingsPageKit::configureHint(scopeHint);
    auto *displaySettings = new QPushButton(L(QStringLiteral("显示器设置…")));
    displaySettings->setObjectName(QStringLiteral("openRestDisplaySettings"));
    displaySettings->setFont(settingsFont(13));
    // Without a display style page openRestDisplaySettings would return at once, so the button is
    // disabled then.
    displaySettings->setEnabled(m_displayStyleSettings != nullptr);
    displaySettings->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    giveTitleRoom(displaySettings);
    QObject::connect(displaySettings, &QPushButton::clicked, this, [this] { openRestDisplaySettings(); });
    auto *hintRow = new QWidget;
    auto *hintLayout = new QHBoxLayout(hintRow);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(10);
    hintLayout->addWidget(scopeHint, 1, Qt::AlignVCenter);
    hintLayout->addWidget(displaySettings, 0, Qt::AlignVCenter);
    // This section has no emptiness test, unlike those below: its hint and the button to the
    // display settings are useful even when there are no scope rows.
    sections << section(L(QStringLiteral("批量控制")), scope, {hintRow});

    if (!displays.isEmpty())
        sections << section(L(QStringLiteral("单屏休息")), displays, {});
    if (!modes.isEmpty()) {
        // Measured at the card's full width, so both lines get their height.
        QLabel *modeHint = SettingsPageKit::wrappingHint(
            L(QStringLiteral("按会议、黑屏或自定义模式的快捷键进入该模式，再按一次恢复日常模式。")));
        modeHint->setObjectName(QStringLiteral("modeShortcutHint"));
        modeHint->setTextFormat(Qt::PlainText);
        sections << section(L(QStringLiteral("切换模式")), modes, {modeHint});
    }
    if (!content.isEmpty())
        sections << section(L(QStringLiteral("遮罩内容")), content, {});
    if (!reminders.isEmpty())
        sections << section(L(QStringLiteral("提醒")), reminders, {});
    if (!application.isEmpty())
        sections << section(L(QStringLiteral("应用程序")), application, {});

    // 6.
    installSettingsSections(sections, shortcutsList);

    // 7.
    if (focusedID.isEmpty())
        return;
    const QList<QAbstractButton *> candidates = shortcutButtons(shortcutsList->widget(), focusedID);
    QAbstractButton *target = nullptr;
    // The comparison asks whether both are record buttons, not whether the actions are equal.
    // After a clear, the second button may have turned from clear to restore, and it should still
    // keep the focus.
    for (QAbstractButton *button : candidates)
        if (button->isEnabled() && (button->property(kShortcutAction).toString() == kRecordAction) == (focusedAction == kRecordAction)) {
            target = button;
            break;
        }
    // The matching button can be disabled. Clearing a shortcut that has no default to restore
    // disables the second button, for example, so the focus moves to the record button of the same
    // row.
    if (!target)
        for (QAbstractButton *button : candidates)
            if (button->isEnabled()) {
                target = button;
                break;
            }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

// Builds one row from the provider's setting and two fields, recordingID and shortcutFeedback. It
// changes neither, so those must be right before the rebuild.
QWidget *NimbrellaSettings::shortcutRow(const ShortcutSetting &setting)
{
    // An empty recordingID equals no id, so without a recording this is false for each row.
    const bool recording = recordingID == setting.id;

    // Record button.
    QToolButton *record;
    // While recording, the same button turns into the cancel button. Its action and its slot stay
    // the same, and toggleRecording recognises the repeated id as a cancel.
    if (recording) {
        record = rowButton(setting.id, QStringLiteral("Esc"), kRecordAction);
        record->setToolTip(L(QStringLiteral("取消录制快捷键")));
        styleShortcutAction(record, std::nullopt);
    } else {
        record = rowButton(setting.id, setting.label ? L(QStringLiteral("更改…")) : L(QStringLiteral("设置…")), kRecordAction);
        record->setToolTip(L(QStringLiteral("更改 %@"), setting.title));
        styleShortcutAction(record, QStringLiteral("keyboard"));
    }
    record->setAccessibleName(record->toolTip());
    // The key it changes is said with it, as the caps show it beside.
    record->setAccessibleDescription(setting.label ? keyCaps(*setting.label).join(QLatin1Char(' ')) : L(QStringLiteral("未设置")));
    // Copied for the slots, because the setting belongs to a list that is local to the refresh and
    // is gone by the time of a click.
    const QString id = setting.id;
    QObject::connect(record, &QToolButton::clicked, this, [this, id] { toggleRecording(id); });

    // Clear or restore.
    QToolButton *second;
    // Restoring takes precedence over clearing, so a row offers one of the two and never both.
    if (setting.canRestoreDefault) {
        second = rowButton(setting.id, L(QStringLiteral("恢复默认")), QStringLiteral("restoreShortcut"));
        second->setToolTip(L(QStringLiteral("恢复 %@ 的默认快捷键"), setting.title));
        styleShortcutAction(second, QStringLiteral("arrow.uturn.backward"));
        QObject::connect(second, &QToolButton::clicked, this, [this, id] { restoreShortcut(id); });
    } else {
        second = rowButton(setting.id, L(QStringLiteral("清空")), QStringLiteral("clearShortcut"));
        second->setToolTip(L(QStringLiteral("清空 %@ 的快捷键"), setting.title));
        styleShortcutAction(second, QStringLiteral("trash"));
        QObject::connect(second, &QToolButton::clicked, this, [this, id] { clearShortcut(id); });
    }
    second->setAccessibleName(second->toolTip());
    // With neither a label nor a default to restore there is nothing to act on. During recording
    // the button is off too, which leaves Esc as the row's one button in use.
    second->setEnabled(!recording && (setting.label || setting.canRestoreDefault));

    auto *controls = new QWidget;
    auto *layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QWidget *caps = keyCapsView(setting.label);
    // Where the desktop takes no global shortcut, none looks as if it worked.
    caps->setEnabled(setting.available || !shortcutsUnavailableReason);
    layout->addWidget(caps, 0, Qt::AlignVCenter);
    layout->addWidget(record, 0, Qt::AlignVCenter);
    layout->addWidget(second, 0, Qt::AlignVCenter);

    QWidget *built = row(setting.title, controls, rowIcon(setting), setting.detail);

    QLabel *hint = nullptr;
    // Feedback for this row comes before the notes on availability. A row with no label gets no
    // such note either, since a shortcut that is not set cannot be unavailable.
    if (shortcutFeedback && shortcutFeedback->id == setting.id) {
        hint = new QLabel(shortcutFeedback->text);
        if (shortcutFeedback->error)
            hint->setProperty("feedbackError", true);
    } else if (setting.label && !setting.available && !setting.heldBy.isEmpty()) {
        // This longer text needs the name of the holder. When heldBy is empty, the plain message
        // below is used.
        hint = new QLabel(L(QStringLiteral("桌面没有绑定这个快捷键：组合键已被“%@”占用。请换一个组合键，或在桌面的快捷键设置中更改。"),
                            setting.heldBy));
    } else if (setting.label && !setting.available) {
        hint = new QLabel(L(QStringLiteral("快捷键不可用")));
    }
    if (!hint)
        return built;
    hint->setObjectName(QStringLiteral("shortcutFeedback"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    configureHint(hint);
    // The error colour is set after configureHint, so that styling done there cannot replace it.
    // Both roles are changed so that the text turns red whichever of them the label is drawn with.
    if (hint->property("feedbackError").toBool()) {
        QPalette palette = hint->palette();
        palette.setColor(QPalette::PlaceholderText, QColor(0xff, 0x3b, 0x30));
        palette.setColor(QPalette::WindowText, QColor(0xff, 0x3b, 0x30));
        hint->setPalette(palette);
    }
    return rowWithHint(built, hint);
}

// ---- Row actions ------------------------------------------------------------------

void NimbrellaSettings::clearShortcut(const QString &id)
{
    if (id.isEmpty())
        return;
    // Ends a recording on any row, not just this one, before the shortcut changes.
    stopRecording();
    if (onClearShortcut)
        onClearShortcut(id);
    // The row is read again from the provider, so it shows what is really stored after the clear
    // and not what was asked for.
    refreshShortcutSettings();
}

void NimbrellaSettings::restoreShortcut(const QString &id)
{
    if (id.isEmpty())
        return;
    stopRecording();
    // A returned text means that the default could not be restored. It is stored before the
    // refresh below, which puts it under the row.
    if (onRestoreShortcut)
        if (const std::optional<QString> refusal = onRestoreShortcut(id))
            setShortcutFeedback(id, *refusal, true);
    refreshShortcutSettings();
}

void NimbrellaSettings::resetAllShortcuts()
{
    // Recording ends and the rows are refreshed even when no confirmation can be shown, because
    // the window is hidden or already has a sheet.
    stopRecording();
    refreshShortcutSettings();
    if (!m_window->isVisible() || SettingsSheet::attachedSheet(m_window))
        return;
    // The answer arrives after this function has returned, and the settings may be gone by then.
    // The shortcuts are reset in the callback alone, so cancelling leaves them as they are.
    QPointer<NimbrellaSettings> self(this);
    SettingsActionConfirmation::present(m_window, m_clock, L(QStringLiteral("恢复所有默认快捷键？")),
                                        L(QStringLiteral("自定义快捷键将被清除，已关闭的默认快捷键将重新启用。")),
                                        L(QStringLiteral("恢复默认")), true, 0, {}, [self] {
                                            if (!self)
                                                return;
                                            if (self->onResetShortcuts)
                                                self->onResetShortcuts();
                                            self->refreshShortcutSettings();
                                        });
}

void NimbrellaSettings::openRestDisplaySettings()
{
    // 1.
    if (!m_displayStyleSettings)
        return;
    // 2. The pane's own section bar: the library, then the display assignments.
    auto *bar = m_displayStyleSettings->findChild<SettingsSubsectionBar *>();
    // A missing bar counts as no switch, so the page is then just refreshed as it stands.
    const bool switching = bar && bar->selectedIndex() != 1;
    if (switching) {
        bar->setSelectedIndex(1);
        // Called by name, so changeSection must stay invokable through the meta-object. A renamed
        // method would still compile here and fail at run time.
        QMetaObject::invokeMethod(m_displayStyleSettings, "changeSection");
    }
    // 3.
    stopRecording();
    // The displays are brought up to date before the page is refreshed. After a switch the second
    // refresh is left out, as changeSection has already been called.
    refreshDisplays();
    if (!switching)
        QMetaObject::invokeMethod(m_displayStyleSettings, "refresh");
    // Selecting the page again is skipped when it is already the visible one.
    if (m_visiblePage != m_displayStyleSettings)
        selectAppearance();
    m_window->raise();
    m_window->activateWindow();
}

void NimbrellaSettings::setShortcutFeedback(const QString &id, const QString &text, bool error)
{
    // There is one message for the whole page, so a new one replaces that of any other row. It
    // becomes visible with the next refresh.
    shortcutFeedback = ShortcutFeedback{id, text, error};
}

// ---- Recording --------------------------------------------------------------------

void NimbrellaSettings::toggleRecording(const QString &id)
{
    // 1.
    if (id.isEmpty())
        return;
    // 2.
    if (recordingID == id) {
        // A second click on the recording row cancels it and leaves its shortcut unchanged.
        stopRecording();
        refreshShortcutSettings();
        return;
    }
    // 3.
    stopRecording();
    // The previous recording has been stopped by now, so moving from one row to another does not
    // leave two recordings running.
    auto *monitor = new ShortcutRecordingMonitor(this);
    // Installed on the application, the filter sees key events before the widget they are meant
    // for, whichever control has the focus.
    qApp->installEventFilter(monitor);
    keyMonitor = monitor;
    // 4.
    if (keyMonitor) {
        // The id and the message are set together before the refresh, which turns the row's button
        // into Esc and shows the hint.
        recordingID = id;
        setShortcutFeedback(id, L(QStringLiteral("正在录制。按下新的组合键，或按 Esc 取消。")), false);
    } else {
        setShortcutFeedback(id, L(QStringLiteral("无法开始录制，请重试。")), true);
    }
    // 5.
    refreshShortcutSettings();
}

void NimbrellaSettings::recordKeyPress(const QKeyEvent &event)
{
    // Held keys repeat, and a repeat must not count as a new attempt. The test for recordingID
    // also meets the precondition of acceptRecordedShortcut.
    if (event.isAutoRepeat() || !recordingID)
        return;
    const quint32 mask = shortcutModifierMask(event.modifiers());
    const std::optional<quint32> code = shortcutKeyCode(event);
    constexpr quint32 kCommandKeys = HotKeyCodes::kControl | HotKeyCodes::kOption | HotKeyCodes::kCommand;
    // Just a bare Escape cancels. Control+Escape goes on and can be recorded, while Shift+Escape
    // goes on and is refused, since Shift is not one of the command keys.
    if (code == kEscapeCode && !(mask & (kCommandKeys | HotKeyCodes::kShift))) {
        stopRecording();
        refreshShortcutSettings();
        return;
    }
    // Lone modifier presses are the start of a combination, not one.
    if (isModifierKey(event.key()))
        return;
    // The characters the layout gives for the code come first, and those of the event itself are
    // used when there is no code or the layout has none.
    std::optional<QString> characters = code ? shortcutLayoutCharacters(*code) : std::nullopt;
    if (!characters)
        characters = shortcutEventCharacters(event);
    // A key outside the table has no stored code; it can only be refused.
    acceptRecordedShortcut(code.value_or(0xFFFFFFFFu), mask, characters);
}

void NimbrellaSettings::recordRegisteredShortcut(quint32 code, quint32 modifiers)
{
    // This path brings a finished code and mask in place of a key event, so it makes its own
    // checks: the settings window must be active, a recording must be running, and the code must
    // lie in the range that has labels.
    if (QApplication::activeWindow() != m_window || !recordingID || code >= 65536)
        return;
    acceptRecordedShortcut(code, modifiers, shortcutLayoutCharacters(code));
}

// Judges a combination from either path and stores it through onShortcut. A refusal leaves the
// recording running with the reason under the row, so another combination can be pressed at once.
// Callers must have checked recordingID, as it is read here without a test.
void NimbrellaSettings::acceptRecordedShortcut(quint32 code, quint32 modifiers, const std::optional<QString> &characters)
{
    // A copy, because the id is still needed for the message after stopRecording has run.
    const QString id = *recordingID;
    constexpr quint32 kCommandKeys = HotKeyCodes::kControl | HotKeyCodes::kOption | HotKeyCodes::kCommand;
    // The value 0xFFFFFFFF, passed for a key without a code, lies above this limit. It therefore
    // gets no label and ends in the second refusal if a command key is held.
    const std::optional<QString> label = code < 65536 ? shortcutKeyLabel(code, characters) : std::nullopt;
    // 1.
    if (!(modifiers & kCommandKeys)) {
        // Shift alone does not satisfy this test: Shift+M is refused here, while Control+Shift+M
        // goes on to the label check. This message also wins when the key itself is unsupported.
        setShortcutFeedback(id, L(QStringLiteral("请搭配 Control、Option 或 Command，避免影响日常输入。")), true);
    } else if (!label) {
        // 2.
        setShortcutFeedback(id, L(QStringLiteral("请选择字母、数字或受支持的功能键。")), true);
    } else {
        // 3.
        const std::optional<QString> refusal = onShortcut ? onShortcut(id, code, modifiers) : std::nullopt;
        // The text comes from the callback and is shown as it stands.
        if (refusal) {
            setShortcutFeedback(id, *refusal, true);
        } else {
            // Recording stops before the success message is stored and the rows are rebuilt, so
            // the row returns with its normal buttons and the message below them.
            stopRecording();
            setShortcutFeedback(id, L(QStringLiteral("快捷键已更新。")), false);
        }
    }
    // 4.
    refreshShortcutSettings();
}
