/*
 * Shows the idle mode settings and the list of mode rules, and opens sheets for editing a rule and
 * for the execution history. State comes in through syncIdleMode and sync; what people change goes
 * out through callbacks, and the view shows the result only when the owner syncs again. Buttons in
 * the rows find their rule through properties set when the row was built, so the rows and m_rules
 * have to change together. The editor sheet checks its input against the current modes and
 * workplaces, hands the rule to the save callback, and stays open with a message if it is refused.
 */
#include "main/modes/NimboModeRulesView.h"

#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/rest-schedules/ScheduleEditorKit.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/NimboHistoryList.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/ScheduleListKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Only fills in the number in the editor's note. It has to equal the quiet time that the automatic
// switch demands, or the note tells people something wrong.
constexpr int kQuietSeconds = 15;

QLabel *wrappingLabel(const QString &text, int size)
{
    auto *label = new QLabel(text);
    // Plain text keeps mode names and messages from being read as markup when they contain angle
    // brackets.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(settingsFont(size));
    return label;
}

void paintText(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    // QLabel draws its text with the WindowText role; changing a copy of the palette leaves the
    // other roles as they were.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QComboBox *popUp(int width)
{
    auto *box = new QComboBox;
    box->setFont(settingsFont(13));
    // With this policy the size hint follows the minimum contents length, so a long mode name does
    // not stretch the box.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    // A width of 0 leaves the box unfixed; makeEditor uses that to give its three boxes one common
    // width later.
    if (width > 0)
        box->setFixedWidth(width);
    return box;
}

QString durationTitle(int minutes)
{
    const QLocale locale;
    // Hours come from an integer division: 120 reads as 2 hours, but 90 would read as 1, so a
    // choice from 60 minutes up has to be a whole number of hours.
    return minutes >= 60 ? L("%@ 小时", locale.toString(minutes / 60)) : L("%@ 分钟", locale.toString(minutes));
}

} // namespace

// ---- Editor sheet actions --------------------------------------------------------------------

void NimboModeRulesView::EditorSheet::changeBehavior()
{
    // The signal is connected before makeEditor assigns this function, so it can still be empty.
    if (updateBehaviorNote)
        updateBehaviorNote();
}

void NimboModeRulesView::EditorSheet::save()
{
    // A refused submit leaves the sheet open with everything that was entered; submit has already
    // shown the reason.
    if (!submit || !submit())
        return;
    // When SettingsSheet::end returns false, the dialog is closed directly, with the same result
    // code.
    if (!SettingsSheet::end(this, QDialog::Accepted))
        done(QDialog::Accepted);
}

void NimboModeRulesView::EditorSheet::cancel()
{
    // submit is not run here, so no rule reaches the save callback.
    if (!SettingsSheet::end(this, QDialog::Rejected))
        done(QDialog::Rejected);
}

// ---- Layout ------------------------------------------------------------------------------------

NimboModeRulesView::NimboModeRulesView(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_content(new QWidget)
    , m_contentLayout(new QVBoxLayout(m_content))
    , m_hint(wrappingLabel(L("到点时提醒你切换模式，或在 Mac 空闲时自动切换。"), 13))
    , m_add(new QPushButton(L("创建模式切换规则…")))
    , m_history(new QPushButton(L("执行记录")))
    , m_idleEnabled(new NimboSwitch)
    , m_idleDuration(popUp(210))
    , m_idleDestination(popUp(210))
    , m_idleNotice(wrappingLabel(QString(), 12))
    , m_idleTimeNotice(wrappingLabel(L("这个桌面会话无法报告空闲时间：空闲切换不会开始，自动切换规则会按「正在使用中」跳过。"), 12))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(17);
    layout->addWidget(makeIdleSection());

    paintText(m_hint, SettingsPalette::secondaryLabel(m_hint));
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(10);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(10);
    columnLayout->addWidget(m_hint);
    columnLayout->addWidget(m_content);

    auto *trailing = new QWidget;
    auto *buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addWidget(m_history);
    buttons->addWidget(m_add);
    // Rows use their position plus one as tag, which leaves 0 for this button. editRule tells it
    // apart by the sender itself.
    m_add->setProperty("tag", 0);
    m_add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_history, &QPushButton::clicked, this, &NimboModeRulesView::showExecutionHistory);
    connect(m_add, &QPushButton::clicked, this, &NimboModeRulesView::editRule);
    layout->addWidget(SettingsPageKit::settingsSection(L("模式切换规则"), column, trailing, true));

    // Gives the idle controls a defined state before the owner's first sync: the destination box
    // gets its placeholder, and with no modes yet the notice asks for a custom mode to be created.
    syncIdleMode({}, {}, true);
}

QWidget *NimboModeRulesView::makeIdleSection()
{
    const auto row = [](const QString &title, QWidget *control) {
        auto *widget = new QWidget;
        auto *layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(title);
        label->setFont(settingsFont(13, QFont::Medium));
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        layout->addWidget(label);
        layout->addStretch(1);
        layout->addWidget(control);
        SettingsAccessibility::labelControl(label, control);
        return widget;
    };
    m_idleEnabled->setAccessibleName(L("启用空闲切换"));
    m_idleDuration->setAccessibleName(L("空闲时长"));
    m_idleDestination->setAccessibleName(L("目标模式"));
    // The minutes travel as item data, so syncIdleMode and changeIdleMode work with numbers and
    // never read the translated title.
    for (int minutes : NimboIdleModePreferences::durationChoices())
        m_idleDuration->addItem(durationTitle(minutes), minutes);
    connect(m_idleEnabled, &NimboSwitch::clicked, this, &NimboModeRulesView::changeIdleMode);
    // QComboBox::activated fires only when a person picks an item. With currentIndexChanged, the
    // setCurrentIndex calls in syncIdleMode would come back as changes and be reported to the
    // owner.
    connect(m_idleDuration, &QComboBox::activated, this, &NimboModeRulesView::changeIdleMode);
    connect(m_idleDestination, &QComboBox::activated, this, &NimboModeRulesView::changeIdleMode);

    QLabel *note = wrappingLabel(L("一段时间没有键盘或鼠标操作，就进入所选模式。再次操作时退出。"), 12);
    paintText(note, SettingsPalette::secondaryLabel(note));
    paintText(m_idleNotice, SettingsPalette::warningText().resolved(m_idleNotice));
    m_idleNotice->hide();
    m_idleTimeNotice->setObjectName(QStringLiteral("idleTimeUnavailable"));
    paintText(m_idleTimeNotice, SettingsPalette::warningText().resolved(m_idleTimeNotice));
    m_idleTimeNotice->hide();

    auto *card = new SettingsCard;
    card->setSurfaceColor(SettingsPalette::group());
    card->setCornerRadius(9);
    card->stack()->setSpacing(12);
    card->stack()->setContentsMargins(14, 13, 14, 13);
    // Every row as wide as the card's content.
    card->stack()->addWidget(rowWithHint(row(L("启用空闲切换"), m_idleEnabled), note));
    card->stack()->addWidget(rowWithHint(row(L("空闲时长"), m_idleDuration), row(L("目标模式"), m_idleDestination),
                                         {m_idleNotice}));

    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(SettingsPageKit::secondaryLabel(L("空闲时切换"), 12));
    layout->addWidget(m_idleTimeNotice);
    layout->addWidget(card);
    return section;
}

// Shows or hides the warning only; the idle controls stay as syncIdleMode left them.
void NimboModeRulesView::setIdleTimeUnavailable(bool unavailable) { m_idleTimeNotice->setVisible(unavailable); }

// ---- Idle mode ---------------------------------------------------------------------------------

void NimboModeRulesView::syncIdleMode(const NimboIdleModePreferences &preferences,
                                      const QList<std::pair<QUuid, QString>> &modes, bool canEdit)
{
    // 1, 2.
    m_idleMode = preferences;
    // The ids are turned into the same upper-case strings that the items carry, so the target can
    // be found below by plain string comparison.
    QList<Choice> choices;
    for (const auto &[id, name] : modes)
        choices.append({NimboModeJson::uuidString(id), name, std::nullopt});
    const std::optional<QString> target =
        preferences.targetID ? std::optional<QString>(NimboModeJson::uuidString(*preferences.targetID)) : std::nullopt;
    // 3.
    if (m_idleDestination->count() == 0 || choices != m_idleModeChoices) {
        // Refilling clears the box, so it happens only when the modes differ from the last sync.
        // On the very first call both lists can be empty and equal; the count() test is what gets
        // the placeholder in then.
        m_idleModeChoices = choices;
        updateChoices(m_idleDestination, QList<Choice>{{QString(), L("选择模式…"), std::nullopt}} + choices, target);
    }
    // 4.
    m_idleEnabled->setChecked(preferences.enabled);
    // findData gives -1 for minutes that are not among the items; index 0 is then shown instead of
    // a blank box.
    m_idleDuration->setCurrentIndex(std::max(0, m_idleDuration->findData(preferences.minutes)));
    // 5.
    int selected = 0;
    // Runs on every sync, even without a refill, because a person may have moved the box since. If
    // the owner did not accept that change, this puts the stored target back. No target, or one
    // that is gone, ends on the placeholder at 0.
    for (int i = 0; target && i < m_idleDestination->count(); ++i)
        if (m_idleDestination->itemData(i).toString() == *target) {
            selected = i;
            break;
        }
    m_idleDestination->setCurrentIndex(selected);
    // 6.
    m_idleEnabled->setEnabled(canEdit);
    m_idleDuration->setEnabled(canEdit);
    // Without modes the box holds nothing but the placeholder, so there is nothing to pick.
    m_idleDestination->setEnabled(canEdit && !modes.isEmpty());
    // 7.
    const bool targetGone = target && std::none_of(choices.cbegin(), choices.cend(), [&](const Choice &c) { return c.id == *target; });
    // One notice at a time, and the order decides which. With editing blocked and the target gone,
    // only the hint to end the rest or preview appears; the other follows once editing is possible
    // again.
    QString notice;
    if (!canEdit)
        notice = L("请先结束休息或预览");
    else if (targetGone)
        notice = L("目标模式已不可用。请选择其他模式。");
    else if (modes.isEmpty())
        notice = L("请先在「模式」中创建一个自定义模式。");
    else if (preferences.enabled && !preferences.targetID)
        notice = L("请选择空闲后要进入的模式。");
    m_idleNotice->setText(notice);
    m_idleNotice->setVisible(!notice.isEmpty());
}

void NimboModeRulesView::changeIdleMode()
{
    // Starts from the last synced preferences and replaces just the field of the control that sent
    // the signal. m_idleMode itself is not touched, so the owner has to answer with syncIdleMode;
    // until then a second change would start from the old values and drop the first.
    NimboIdleModePreferences changed = m_idleMode;
    QObject *from = sender();
    if (from == m_idleEnabled) {
        changed.enabled = m_idleEnabled->isChecked();
    } else if (from == m_idleDuration && m_idleDuration->currentIndex() >= 0) {
        changed.minutes = m_idleDuration->currentData().toInt();
    } else if (from == m_idleDestination) {
        const QVariant carried = m_idleDestination->currentData();
        // The placeholder carries no UUID, so parseUUID gives nullopt and picking it clears the
        // target.
        changed.targetID = carried.typeId() == QMetaType::QString ? NimboModeJson::parseUUID(carried.toString()) : std::nullopt;
    }
    if (onIdleModeChange)
        onIdleModeChange(changed);
}

// ---- Rule list ---------------------------------------------------------------------------------

void NimboModeRulesView::sync(const QList<NimboModeRule> &rules, const QList<Choice> &modes,
                              const QList<NimboWorkplace> &profiles, bool canEdit)
{
    // 1.
    QList<NimboModeRule> sorted = rules;
    // The stable sort keeps rules of the same minute in the order they came in, so equal input
    // gives equal rows. The comparison that follows uses this sorted list, since m_rules is stored
    // sorted.
    std::stable_sort(sorted.begin(), sorted.end(), [](const NimboModeRule &a, const NimboModeRule &b) { return a.minute < b.minute; });
    // 2.
    if (sorted == m_rules && modes == m_modes && profiles == m_profiles && m_canEdit == canEdit)
        return;
    // 3.
    m_canEdit = canEdit;
    // While m_canEdit holds no value it equals neither true nor false, so a first sync gets this
    // far even with empty lists and draws the empty card.
    m_add->setEnabled(canEdit);
    m_rules = sorted;
    m_modes = modes;
    m_profiles = profiles;
    // 4.
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        // takeAt hands over only the layout item; the widget it held belongs to its parent and has
        // to be deleted separately, or the old row would stay on screen.
        delete item->widget();
        delete item;
    }
    // 5.
    if (m_rules.isEmpty()) {
        // This card has no "ruleRow" name, so ruleRows() gives an empty list while it is shown.
        auto *card = new SettingsCard;
        card->setCornerRadius(10);
        card->stack()->setContentsMargins(14, 13, 14, 13);
        QLabel *empty = wrappingLabel(L("还没有模式切换规则"), 13);
        paintText(empty, SettingsPalette::secondaryLabel(empty));
        card->stack()->addWidget(empty);
        m_contentLayout->addWidget(card);
        return;
    }
    // 6.
    for (int i = 0; i < m_rules.size(); ++i)
        m_contentLayout->addWidget(makeRuleRow(m_rules.at(i), i));
}

// Rows are recognised by object name and come back in layout order, which is the order of m_rules.
QList<QWidget *> NimboModeRulesView::ruleRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_contentLayout->count(); ++i)
        if (QWidget *w = m_contentLayout->itemAt(i)->widget(); w && w->objectName() == QLatin1String("ruleRow"))
            rows.append(w);
    return rows;
}

QWidget *NimboModeRulesView::makeRuleRow(const NimboModeRule &rule, int index)
{
    // Before the first sync, editing counts as not allowed.
    const bool canEdit = m_canEdit.value_or(false);
    // Minute 545 is 545 / 60 = 9 and 545 % 60 = 5, shown as 09:05.
    const QString time = QString::asprintf("%02d:%02d", rule.minute / 60, rule.minute % 60);
    const QString days = NimboWeekdayPicker::summary(rule.weekdays, QStringLiteral(" "));
    const QString behavior = rule.behavior == NimboModeRule::Behavior::prompt ? L("提醒切换") : L("空闲时自动切换");
    std::optional<QString> place;
    if (rule.workplaceID) {
        // A rule can outlive its workplace. The row then says that the workplace is unavailable,
        // since dropping the text would make the rule look as if it applied everywhere.
        const auto w = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const NimboWorkplace &p) { return p.id == *rule.workplaceID; });
        place = w != m_profiles.cend() ? L("仅在 %@", w->name) : L("场景不可用");
    }
    // Targets are compared as strings, which covers "daily" and UUIDs alike. A UUID has to be in
    // the same letter case as the choice's id to match.
    const auto choice = std::find_if(m_modes.cbegin(), m_modes.cend(), [&](const Choice &c) { return c.id == rule.target; });
    const bool hasTarget = choice != m_modes.cend();
    const QString title = hasTarget ? choice->title : L("找不到目标模式");
    const QString summary = L("%@ · %@", time, days);
    const QString labelText = L("%@ · %@", title, summary);

    auto *timeColumn = new QWidget;
    timeColumn->setFixedWidth(98);
    auto *timeLayout = new QVBoxLayout(timeColumn);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(4);
    QFont timeFont = settingsFont(17, QFont::Medium);
    auto *timeLabel = new QLabel(time);
    timeLabel->setObjectName(QStringLiteral("time"));
    timeLabel->setFont(timeFont);
    auto *daysLabel = new SettingsElidedLabel(days, settingsFont(11));
    daysLabel->setObjectName(QStringLiteral("days"));
    paintText(daysLabel, SettingsPalette::secondaryLabel(daysLabel));
    timeLayout->addWidget(timeLabel);
    timeLayout->addWidget(daysLabel);

    auto *info = new QWidget;
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(4);
    auto *titleLabel = new SettingsElidedLabel(title, settingsFont(13, QFont::Medium));
    titleLabel->setObjectName(QStringLiteral("title"));
    QString detail;
    if (hasTarget) {
        detail = behavior;
        if (place)
            detail += QStringLiteral(" · ") + *place;
    } else {
        // Without a target, the advice to choose a mode again takes the place of behavior and
        // workplace.
        detail = L("请在「编辑…」中重新选择模式。");
        paintText(titleLabel, SettingsPalette::warningText().resolved(titleLabel));
    }
    auto *detailLabel = new SettingsElidedLabel(detail, settingsFont(12));
    detailLabel->setObjectName(QStringLiteral("detail"));
    paintText(detailLabel, SettingsPalette::secondaryLabel(detailLabel));
    infoLayout->addWidget(titleLabel);
    infoLayout->addWidget(detailLabel);

    const QString previewText = L("预览模式画面") + QLatin1Char(' ') + title;
    auto *preview = new QPushButton(L("预览"));
    preview->setObjectName(QStringLiteral("preview"));
    // Preview finds its rule by UUID, while edit and remove use the position in the tag.
    preview->setProperty("identifier", NimboModeJson::uuidString(rule.id));
    // The order of the tests matters: choice is the end iterator when there is no target and must
    // not be dereferenced, so hasTarget comes first. The tooltip below is guarded in the same way.
    preview->setEnabled(canEdit && hasTarget && !choice->previewUnavailableReason);
    preview->setAccessibleName(L("%@ · %@", previewText, summary));
    preview->setToolTip(!hasTarget ? title : choice->previewUnavailableReason.value_or(previewText));
    connect(preview, &QPushButton::clicked, this, &NimboModeRulesView::previewRule);

    auto *edit = new QPushButton(L("编辑…"));
    edit->setObjectName(QStringLiteral("edit"));
    // index is the place in the sorted m_rules. The offset of one also means that a sender without
    // a tag reads as 0, becomes -1 and is turned away by the range checks in editRule and
    // removeRule.
    edit->setProperty("tag", index + 1);
    edit->setEnabled(canEdit);
    edit->setAccessibleName(L("编辑 %@", labelText));
    connect(edit, &QPushButton::clicked, this, &NimboModeRulesView::editRule);

    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("remove"));
    remove->setIcon(SettingsSymbols::icon(QStringLiteral("trash")));
    remove->setAutoRaise(true);
    remove->setProperty("tag", index + 1);
    remove->setEnabled(canEdit);
    remove->setToolTip(L("删除 %@", labelText));
    remove->setAccessibleName(L("删除 %@", labelText));
    connect(remove, &QToolButton::clicked, this, &NimboModeRulesView::removeRule);

    auto *row = new SettingsCard;
    row->setObjectName(QStringLiteral("ruleRow"));
    QBoxLayout *layout = row->stack();
    layout->setDirection(QBoxLayout::LeftToRight);
    layout->setSpacing(10);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->addWidget(timeColumn);
    // The middle column takes the spare width; the time column and the buttons keep theirs.
    layout->addWidget(info, 1);
    for (QWidget *button : {static_cast<QWidget *>(preview), static_cast<QWidget *>(edit), static_cast<QWidget *>(remove)}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->setFixedHeight(56);
    row->setCornerRadius(10);
    return row;
}

// Fills a box with the choices, titles as text and ids as data, and selects selectedID. An id that
// is not among them selects the first item, so a caller that wants a missing one shown has to
// append it first, as makeEditor does.
void NimboModeRulesView::updateChoices(QComboBox *popUp, const QList<Choice> &choices, const std::optional<QString> &selectedID)
{
    // 1, 2.
    popUp->clear();
    QHash<QString, int> total, seen;
    // Titles are counted in a first pass, because the first of two equal ones needs its number
    // before the second is reached.
    for (const Choice &choice : choices)
        ++total[choice.title];
    // 3.
    const QLocale locale;
    for (const Choice &choice : choices) {
        QString title = choice.title;
        // Two modes named "Work" become "Work (1)" and "Work (2)", while a unique title stays
        // bare. Only the text changes; the ids still tell the items apart.
        if (total.value(choice.title) > 1)
            title += QStringLiteral(" (") + locale.toString(++seen[choice.title]) + QLatin1Char(')');
        popUp->addItem(title, choice.id);
    }
    // 4.
    int selected = popUp->count() > 0 ? 0 : -1;
    if (selectedID)
        for (int i = 0; i < popUp->count(); ++i)
            if (popUp->itemData(i).toString() == *selectedID) {
                selected = i;
                break;
            }
    popUp->setCurrentIndex(selected);
}

// ---- Actions -----------------------------------------------------------------------------------

void NimboModeRulesView::editRule()
{
    QWidget *host = window();
    // window() returns the view itself when it sits in no other window, and then there is nothing
    // to attach a sheet to. A window that already has a sheet gets no second one.
    if (!m_canEdit.value_or(false) || !host || host == this || SettingsSheet::attachedSheet(host) || !onSave)
        return;
    std::optional<NimboModeRule> original;
    if (sender() != m_add) {
        const int index = sender() ? sender()->property("tag").toInt() - 1 : -1;
        if (index < 0 || index >= m_rules.size())
            return;
        // The rule is copied, because a sync while the sheet is open can replace m_rules.
        original = m_rules.at(index);
    }
    presentEditor(host, original, onSave);
}

void NimboModeRulesView::previewRule()
{
    QWidget *host = window();
    if (!host || host == this || SettingsSheet::attachedSheet(host) || !onPreview)
        return;
    const auto id = sender() ? NimboModeJson::parseUUID(sender()->property("identifier").toString()) : std::nullopt;
    // An unreadable or missing identifier leaves id empty, which matches no rule.
    const auto rule = std::find_if(m_rules.cbegin(), m_rules.cend(), [&](const NimboModeRule &r) { return id && r.id == *id; });
    if (rule == m_rules.cend())
        return;
    if (const std::optional<QString> problem = onPreview(*rule)) {
        // onPreview returns a text when the preview cannot start. It is shown as a sheet and the
        // window stays; the window is hidden only when no problem is returned.
        auto *alert = new QMessageBox(QMessageBox::NoIcon, QString(), *problem, QMessageBox::NoButton);
        alert->setTextFormat(Qt::PlainText);
        alert->addButton(L("好"), QMessageBox::AcceptRole);
        SettingsSheet::begin(host, alert, [](int) {});
        return;
    }
    host->hide();
}

void NimboModeRulesView::removeRule()
{
    const int index = sender() ? sender()->property("tag").toInt() - 1 : -1;
    if (index < 0 || index >= m_rules.size() || !onRemove)
        return;
    // The row stays until the owner calls sync with the shorter list.
    onRemove(m_rules.at(index));
}

// ---- Execution history ---------------------------------------------------------------------

int NimboModeRulesView::historySheetHeight(int records)
{
    // 33 per record, with a floor and a ceiling: one record gives 33, below 52, so the height is
    // 160; two give 66 and 174; ten give 330, and 438 is cut to 420.
    const int h = records * 33;
    return h >= 52 ? std::min(108 + h, 420) : 160;
}

QList<NimboHistoryEntry> NimboModeRulesView::historyEntries(const QList<NimboModeRuleExecution> &records)
{
    using Outcome = NimboModeRuleExecution::Outcome;
    QList<NimboHistoryEntry> entries;
    for (const NimboModeRuleExecution &record : records) {
        NimboHistoryEntry entry;
        entry.id = record.id;
        entry.date = Clock::fromReferenceSeconds(record.date);
        // The reason goes in ahead of the mode name, so the order of the details depends on this
        // coming first.
        if (record.reason)
            entry.details.append(NimboModeRuleExecution::title(*record.reason));
        entry.details.append(record.modeName);
        // No default branch, so a compiler can warn when an outcome is added; without a case here
        // its entry would have no title or symbol.
        switch (record.outcome) {
        case Outcome::switched:
            entry.title = L("已切换");
            entry.symbol = QStringLiteral("checkmark.circle.fill");
            entry.tint = NimboHistoryEntry::Tint::green;
            break;
        case Outcome::reminderQueued:
            entry.title = L("已提交提醒");
            entry.symbol = QStringLiteral("bell");
            entry.tint = NimboHistoryEntry::Tint::blue;
            break;
        case Outcome::skipped:
            entry.title = L("已跳过");
            entry.symbol = QStringLiteral("minus.circle");
            entry.tint = NimboHistoryEntry::Tint::secondary;
            break;
        case Outcome::failed:
            entry.title = L("失败");
            entry.symbol = QStringLiteral("xmark.circle.fill");
            entry.tint = NimboHistoryEntry::Tint::red;
            break;
        }
        entries.append(entry);
    }
    return entries;
}

void NimboModeRulesView::showExecutionHistory()
{
    // 1.
    QWidget *host = window();
    if (!host || host == this || SettingsSheet::attachedSheet(host) || !executionHistory)
        return;
    // 2.
    const QList<NimboHistoryEntry> entries = historyEntries(executionHistory());
    // 3-5.
    NimboHistoryList::Content content;
    // The rows are a snapshot taken when the sheet opens; records added later appear the next time
    // it is opened.
    content.title = L("执行记录");
    content.emptyMessage = L("还没有执行记录");
    content.rows = entries;
    content.inlineDetails = true;
    // The history sheet can outlast the view, so the callback holds a QPointer and does nothing
    // once the view is gone.
    QPointer<NimboModeRulesView> self(this);
    ScheduleListKit::presentHistory(host, m_clock, std::move(content), historySheetHeight(int(entries.size())), [self] {
        if (!self)
            return;
        if (self->onClearHistory)
            self->onClearHistory();
        // Opens the list afresh so that it shows the cleared state. The check at the top refuses
        // while a sheet is attached, so the old one has to be detached by the time this runs.
        self->showExecutionHistory();
    });
}

// ---- Rule editor -------------------------------------------------------------------------------

NimboModeRulesView::Editor NimboModeRulesView::makeEditor(const std::optional<NimboModeRule> &original,
                                                          const QList<Choice> &modes, const QList<NimboWorkplace> &profiles,
                                                          EditorSheet *sheet)
{
    Editor editor;
    // 1.
    QList<Choice> modeChoices = modes;
    // A rule whose mode is gone keeps its target as an extra item; otherwise updateChoices would
    // select the first mode and saving would quietly retarget the rule. The item cannot be saved,
    // since submit looks the id up in m_modes.
    if (original && std::none_of(modes.cbegin(), modes.cend(), [&](const Choice &c) { return c.id == original->target; }))
        modeChoices.append({original->target, L("找不到目标模式"), std::nullopt});
    editor.mode = popUp(0);
    updateChoices(editor.mode, modeChoices, original ? std::optional<QString>(original->target) : std::nullopt);
    // 2. A time-only picker reads minute m of the day as m × 60 s after the reference date, in UTC.
    editor.date = new NimboDateTimePicker(false, std::nullopt, L("时间"));
    // A new rule starts at minute 1080, which is 18:00 and reaches the picker as 1080 × 60 = 64800
    // s.
    const int minute = original ? original->minute : 1080;
    editor.date->lastDate = Clock::fromReferenceSeconds(double(minute) * 60.0);
    editor.date->syncDate(*editor.date->lastDate);
    // 3.
    editor.days = new NimboWeekdayPicker;
    // With 1 as Sunday, the days 2 to 6 are Monday to Friday.
    editor.days->setSelectedDays(original ? original->weekdays : QSet<int>{2, 3, 4, 5, 6});
    // 4.
    editor.behavior = popUp(0);
    editor.behavior->addItem(L("提醒切换"));
    editor.behavior->addItem(L("空闲时自动切换"));
    // Index 1 stands for automatic here, in the note update and in submit, so the two items must
    // keep their order.
    editor.behavior->setCurrentIndex(original && original->behavior == NimboModeRule::Behavior::automatic ? 1 : 0);
    if (sheet)
        QObject::connect(editor.behavior, &QComboBox::currentIndexChanged, sheet, [sheet] { sheet->changeBehavior(); });
    // 5.
    QList<Choice> places{{QString(), L("所有场景"), std::nullopt}};
    // The first entry carries no id and stands for a rule without a workplace.
    for (const NimboWorkplace &w : profiles)
        places.append({NimboModeJson::uuidString(w.id), w.name, std::nullopt});
    std::optional<QString> place;
    if (original && original->workplaceID) {
        place = NimboModeJson::uuidString(*original->workplaceID);
        // As with the mode, a workplace that is gone stays visible as its own item and is refused
        // on saving, so the rule does not silently become one for all workplaces.
        if (std::none_of(profiles.cbegin(), profiles.cend(), [&](const NimboWorkplace &w) { return w.id == *original->workplaceID; }))
            places.append({*place, L("场景不可用"), std::nullopt});
    }
    editor.location = popUp(0);
    updateChoices(editor.location, places, place);
    // 6.
    int width = 0;
    for (QComboBox *box : {editor.mode, editor.behavior, editor.location})
        width = std::max(width, box->sizeHint().width());
    // The widest hint counts, within limits: 150, 190 and 260 give 240 for all three, and hints
    // below 170 give 170.
    width = std::clamp(width, 170, 240);
    for (QComboBox *box : {editor.mode, editor.behavior, editor.location})
        box->setFixedWidth(width);
    // 7.
    editor.mode->setAccessibleName(L("目标模式"));
    editor.date->setAccessibleName(L("时间"));
    editor.days->setAccessibleName(L("选择重复日期"));
    editor.behavior->setAccessibleName(L("切换方式"));
    editor.location->setAccessibleName(L("显示器场景"));
    // 8, 9.
    editor.promptNote = wrappingLabel(L("到点时发出通知，由你选择是否切换模式。"), 12);
    editor.automaticNote = wrappingLabel(
        L("到点前至少 %@ 秒没有键盘或鼠标操作，才会自动切换。跳过后不会补切。", QLocale().toString(kQuietSeconds)), 12);
    auto *notes = new QWidget;
    auto *notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    for (QLabel *note : {editor.promptNote, editor.automaticNote}) {
        paintText(note, SettingsPalette::secondaryLabel(note));
        notesLayout->addWidget(note);
    }
    // The function is stored in the sheet and can be called while its widgets are being torn down,
    // so it checks each pointer before use.
    QPointer<QLabel> promptNote(editor.promptNote), automaticNote(editor.automaticNote);
    QPointer<QComboBox> behavior(editor.behavior);
    auto update = [promptNote, automaticNote, behavior] {
        if (!promptNote || !automaticNote || !behavior)
            return;
        const bool automatic = behavior->currentIndex() == 1;
        promptNote->setHidden(automatic);
        automaticNote->setHidden(!automatic);
    };
    // Has to come after the notes were added to their layout. That gave them a parent; a label
    // without one would open as a window of its own when it is unhidden.
    update();
    if (sheet)
        sheet->updateBehaviorNote = update;
    // 10.
    QLabel *skipNote = wrappingLabel(L("休息中、锁屏、会议模式、黑屏模式或错过时间时，跳过本次规则。"), 12);
    paintText(skipNote, SettingsPalette::warningText().resolved(skipNote));
    // 11.
    editor.fields = {ScheduleEditorContentView::row(L("目标模式"), editor.mode),
                     ScheduleEditorContentView::row(L("时间"), editor.date),
                     ScheduleEditorContentView::row(L("选择重复日期"), editor.days),
                     ScheduleEditorContentView::row(L("切换方式"), editor.behavior),
                     notes,
                     ScheduleEditorContentView::row(L("显示器场景"), editor.location),
                     skipNote};
    // The order of the fields is the order in which presentEditor passes them on, with the problem
    // label added behind them.
    return editor;
}

NimboModeRulesView::EditorSheet *NimboModeRulesView::presentEditor(
    QWidget *window, const std::optional<NimboModeRule> &original,
    std::function<std::optional<QString>(const NimboModeRule &)> save)
{
    // A caller gets nullptr both here and when the sheet cannot begin, so the result has to be
    // checked.
    if (!window || SettingsSheet::attachedSheet(window))
        return nullptr;
    // 1, 2.
    auto *sheet = new EditorSheet;
    sheet->setObjectName(QStringLiteral("modeRuleEditor"));
    sheet->setPalette(window->palette());
    sheet->resize(468, int(ScheduleSheetStyle::height(window)));
    const QString title = original ? L("编辑模式切换规则") : L("创建模式切换规则");
    sheet->setWindowTitle(title);
    // 3.
    const Editor editor = makeEditor(original, m_modes, m_profiles, sheet);
    // 4.
    QLabel *problem = wrappingLabel(QString(), 12);
    problem->setObjectName(QStringLiteral("problem"));
    paintText(problem, SettingsPalette::warningText().resolved(problem));
    if (original) {
        // Tells at once why an existing rule no longer works, before anything is saved. A missing
        // mode is reported ahead of a missing workplace.
        if (std::none_of(m_modes.cbegin(), m_modes.cend(), [&](const Choice &c) { return c.id == original->target; }))
            problem->setText(L("找不到目标模式"));
        else if (original->workplaceID
                 && std::none_of(m_profiles.cbegin(), m_profiles.cend(),
                                 [&](const NimboWorkplace &w) { return w.id == *original->workplaceID; }))
            problem->setText(L("场景不可用"));
    }
    problem->setHidden(problem->text().isEmpty());
    // 5.
    auto *cancel = new QPushButton(L("取消"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *saveButton = new QPushButton(L("保存"));
    saveButton->setObjectName(QStringLiteral("save"));
    // Return in the sheet triggers this button.
    saveButton->setDefault(true);
    // With the sheet as context object, the connection ends when the sheet is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->cancel(); });
    QObject::connect(saveButton, &QPushButton::clicked, sheet, [sheet] { sheet->save(); });
    // 6.
    auto *content = new ScheduleEditorContentView(title, editor.fields + QList<QWidget *>{problem}, cancel, saveButton, nullptr, sheet);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // 7.
    auto saved = std::make_shared<std::optional<NimboModeRule>>();
    // saved is shared because submit fills it and the closing handler reads it, both after this
    // method has returned.
    QPointer<NimboModeRulesView> self(this);
    QPointer<ScheduleEditorContentView> column(content);
    const auto show = [problem, column](const QString &text) {
        problem->setText(text);
        problem->show();
        if (column) {
            // The column must take its new height first; scrolling before that would aim at the
            // label's old place.
            problem->parentWidget()->adjustSize();
            column->fieldColumn()->ensureWidgetVisible(problem);
        }
    };
    sheet->submit = [self, editor, original, save, saved, show]() -> bool {
        // 1.
        if (!self)
            return false;
        // 2.
        const QSet<int> days = editor.days->selectedDays();
        // The checks run in a fixed order and stop at the first failure, so people see one message
        // at a time: days, mode, workplace, time, and then whatever the save callback objects to.
        if (days.isEmpty()) {
            show(L("请至少选择一天。"));
            return false;
        }
        // 3.
        const QVariant target = editor.mode->currentData();
        // Looks at the view's present modes, not those from when the sheet opened, so a mode
        // deleted in the meantime is refused. The extra item for a missing target fails here as
        // well.
        if (editor.mode->currentIndex() < 0 || target.typeId() != QMetaType::QString
            || std::none_of(self->m_modes.cbegin(), self->m_modes.cend(), [&](const Choice &c) { return c.id == target.toString(); })) {
            show(L("找不到目标模式"));
            return false;
        }
        // 4.
        const QVariant place = editor.location->currentData();
        if (editor.location->currentIndex() < 0 || place.typeId() != QMetaType::QString) {
            show(L("场景不可用"));
            return false;
        }
        const std::optional<QUuid> workplace = NimboModeJson::parseUUID(place.toString());
        // Only an item that carries an id has to name a known workplace. The entry for all
        // workplaces passes with workplace empty, and that is what the rule then stores.
        if (!place.toString().isEmpty()
            && (!workplace || std::none_of(self->m_profiles.cbegin(), self->m_profiles.cend(),
                                           [&](const NimboWorkplace &w) { return w.id == *workplace; }))) {
            show(L("场景不可用"));
            return false;
        }
        // 5.
        const std::optional<int> minute = editor.date->minuteOfDay();
        if (!minute) {
            show(L("请输入有效的时间（HH:mm）。"));
            // Puts the cursor where the correction is needed.
            editor.date->field()->setFocus();
            return false;
        }
        // 6.
        NimboModeRule rule = original.value_or(NimboModeRule{});
        // An edited rule keeps its id. That lets the owner recognise which rule to replace, and
        // conflicts() does not count the stored copy against it.
        if (!original)
            rule.id = QUuid::createUuid();
        rule.target = target.toString();
        rule.minute = *minute;
        rule.weekdays = days;
        rule.behavior = editor.behavior->currentIndex() == 1 ? NimboModeRule::Behavior::automatic : NimboModeRule::Behavior::prompt;
        rule.workplaceID = workplace;
        // 7.
        if (const std::optional<QString> refusal = save ? save(rule) : std::nullopt) {
            // The callback's text is shown as it is and the sheet stays open, so the entries can
            // be corrected. An empty callback counts as agreement.
            show(*refusal);
            return false;
        }
        *saved = rule;
        // true makes EditorSheet::save end the sheet with Accepted, which leads to the handler
        // below.
        return true;
    };
    // 8.
    const bool begun = SettingsSheet::begin(window, sheet, [self, saved](int response) {
        // onSaved waits until the sheet has ended, whereas the save callback ran while it was
        // still open. Cancelling gives Rejected and never gets here; the view may also have gone
        // in the meantime.
        if (response == QDialog::Accepted && *saved && self && self->onSaved)
            self->onSaved(**saved);
    });
    return begun ? sheet : nullptr;
}

NimboModeRulesView::EditorSheet *NimboModeRulesView::editorSheet() const
{
    QWidget *host = window();
    // The attached sheet can also be the history or an alert; the cast turns those into nullptr.
    return host ? dynamic_cast<EditorSheet *>(SettingsSheet::attachedSheet(host)) : nullptr;
}
