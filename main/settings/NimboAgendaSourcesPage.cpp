/*
 * Builds and drives the settings page for calendar and reminder sources and for the agenda card's
 * position. State arrives through syncAgenda and syncAgendaPosition, is kept in agendaPreferences
 * and agendaSnapshot, and refreshAgendaPage draws new rows from both. A change to a range, filter
 * or source edits a copy of the preferences and goes through updateAgenda, which stores it,
 * reports it and rebuilds. Access requests are tracked in m_settings.agendaAccessRequest, set
 * before the callback runs and cleared by syncAgenda. The position row is made once and carried
 * from rebuild to rebuild. Focus survives a rebuild by object name.
 */
#include "main/settings/NimboAgendaSourcesPage.h"

#include "main/settings/NimboGlobalRestContentOptions.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <set>

namespace {

// Holds int(NimboAgendaKind) on access buttons, bulk buttons and source checkboxes;
// changeAgendaSource reads it back to tell a calendar from a reminder list.
constexpr const char *kAgendaKindProperty = "agendaKind";

// The prefix must stay free of colons, because changeAgendaSource takes whatever follows the first
// colon of a checkbox name as the source id.
QString kindPrefix(NimboAgendaKind kind)
{
    return kind == NimboAgendaKind::events ? QStringLiteral("Agenda.Calendar") : QStringLiteral("Agenda.Reminder");
}

// refreshAgendaPage compares the remembered focus name with this one to recognise that the access
// button was focused when its request was answered.
QString accessButtonIdentifier(NimboAgendaKind kind)
{
    return kind == NimboAgendaKind::events ? QStringLiteral("Agenda.CalendarAccess")
                                           : QStringLiteral("Agenda.ReminderAccess");
}

QPushButton *agendaPushButton(const QString &title, const QString &identifier)
{
    auto *button = new QPushButton(title);
    button->setFont(settingsFont(13));
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    return button;
}

QWidget *agendaRow(QWidget *leading, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The leading widget keeps its own width, so the stretch between the two takes up the slack
    // and pushes the trailing one to the far edge.
    leading->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(leading, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (trailing) {
        trailing->setSizePolicy(QSizePolicy::Fixed, trailing->sizePolicy().verticalPolicy());
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

QLabel *agendaLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // Plain text keeps Qt from detecting markup in the string, so angle brackets would show as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(13));
    return label;
}

// Both filter lists run parallel to the items added in refreshAgendaPage: a combo index is used
// directly as a list index. Index 2 of the event filter is allDay here and must be the all-day
// item there, so reorder both together.
const QList<NimboAgendaEventFilter> kEventFilters{NimboAgendaEventFilter::all, NimboAgendaEventFilter::timed,
                                                  NimboAgendaEventFilter::allDay};
const QList<NimboAgendaReminderFilter> kReminderFilters{
    NimboAgendaReminderFilter::all, NimboAgendaReminderFilter::dueToday, NimboAgendaReminderFilter::dueTomorrow,
    NimboAgendaReminderFilter::withDueDate, NimboAgendaReminderFilter::withoutDueDate};

} // namespace

NimboAgendaSourcesPage::NimboAgendaSourcesPage(NimbrellaSettings &settings, const NimboAgendaPreferences &preferences)
    : QObject(&settings), agendaPreferences(preferences), m_settings(settings)
{
    // The edit and preview buttons copy their availability from the window's preview button, so
    // they have to be recomputed when that changes.
    connect(&settings, &NimbrellaSettings::previewAvailabilityChanged, this,
            &NimboAgendaSourcesPage::refreshAgendaPositionAvailability);
    agendaPositionPicker = new QComboBox;
    agendaPositionPicker->setFont(settingsFont(13));
    // The index is cast straight to NimboOverlayCardPosition, so the items must follow the enum's
    // order, with the custom place last.
    agendaPositionPicker->addItems({L("右上"), L("左上"), L("右下"), L("左下"), L("底部居中"), L("自定义位置")});
    agendaPositionPicker->setAccessibleName(L("日程与提醒事项位置"));
    // The activated signal comes from user choices and not from setCurrentIndex, so a position
    // pushed by syncAgendaPosition is not reported back as a change.
    connect(agendaPositionPicker, &QComboBox::activated, this, &NimboAgendaSourcesPage::changeAgendaPosition);
    editAgendaPositionButton = agendaPushButton(L("在预览中调整…"), QStringLiteral("Agenda.EditPosition"));
    connect(editAgendaPositionButton, &QPushButton::clicked, this, [this] {
        // The callback is looked up at click time, so it may be assigned after this object is
        // constructed.
        if (editAgendaPositionButton->isEnabled() && m_settings.onEditAgendaPosition)
            m_settings.onEditAgendaPosition(m_settings.window()->screen());
    });
    agendaPreviewButton = agendaPushButton(L("预览"), QStringLiteral("Agenda.Preview"));
    agendaPreviewButton->setAccessibleName(L("日程与提醒事项") + QStringLiteral(" · ") + L("预览"));
    connect(agendaPreviewButton, &QPushButton::clicked, this, [this] {
        if (!agendaPreviewButton->isEnabled() || !m_settings.onPreviewAgenda)
            return;
        // The settings window is hidden before the preview starts, and only once it is known that
        // a callback exists; otherwise the window would vanish with nothing shown.
        m_settings.window()->hide();
        m_settings.onPreviewAgenda();
    });
    auto *controls = new QWidget;
    auto *layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *control : {static_cast<QWidget *>(agendaPositionPicker), static_cast<QWidget *>(editAgendaPositionButton),
                             static_cast<QWidget *>(agendaPreviewButton)})
        layout->addWidget(control, 0, Qt::AlignVCenter);
    m_positionRow = SettingsPageKit::row(L("日程与提醒事项位置"), controls);
    // Has to come after the picker and both buttons exist, since it touches all three.
    refreshAgendaPositionAvailability();

    m_settings.agendaPageBuilder = [this] { refreshAgendaPage(); };
}

NimboAgendaSourcesPage::~NimboAgendaSourcesPage()
{
    m_settings.agendaPageBuilder = nullptr;
    // A row placed in a page is deleted by its parent. One without a parent has no owner, so it is
    // deleted here; the QPointer is null if the row has already gone.
    if (m_positionRow && !m_positionRow->parent())
        delete m_positionRow.data();
}

QWidget *NimboAgendaSourcesPage::agendaControl(QWidget *in, const QString &identifier)
{
    if (!in)
        return nullptr;
    // The name alone is not enough: the match must also be a button or a combo box, so a label or
    // container that shares the name is passed over and the search goes on below it.
    if (in->objectName() == identifier
        && (qobject_cast<QAbstractButton *>(in) || qobject_cast<QComboBox *>(in)))
        return in;
    for (QObject *child : in->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            if (QWidget *found = agendaControl(widget, identifier))
                return found;
    return nullptr;
}

// The identifier becomes the object name by which refreshAgendaPage finds the control again after
// a rebuild, so it has to be unique within the page.
QComboBox *NimboAgendaSourcesPage::picker(const QString &label, const QString &identifier)
{
    auto *box = new QComboBox;
    box->setFont(settingsFont(13));
    box->setObjectName(identifier);
    box->setAccessibleName(label);
    return box;
}

// ---- Building ------------------------------------------------------------------------------

QWidget *NimboAgendaSourcesPage::agendaPermissionsRow(NimboAgendaKind kind, std::optional<NimboAgendaAccess> access)
{
    const bool events = kind == NimboAgendaKind::events;
    QLabel *status = SettingsPageKit::secondaryLabel(QString(), 12);
    QPushButton *button = nullptr;
    // Without a snapshot the access is unknown: the status stays empty and no button is offered.
    if (access) {
        switch (*access) {
        case NimboAgendaAccess::notDetermined:
            // An empty optional equals no kind, so the waiting text appears just in the row whose
            // own request is running.
            status->setText(m_settings.agendaAccessRequest == kind ? L("等待系统授权…") : L("尚未授权"));
            button = agendaPushButton(events ? L("连接日历…") : L("连接提醒事项…"), accessButtonIdentifier(kind));
            connectAfterClick(button, this, [this, kind](QPushButton *) { requestAgendaAccess(kind); });
            break;
        case NimboAgendaAccess::denied:
            // The desktop has no privacy page to send the user to.
            status->setText(L("未获授权"));
            break;
        case NimboAgendaAccess::restricted:
            status->setText(L("访问受限"));
            break;
        case NimboAgendaAccess::authorized:
            status->setText(L("已授权"));
            // Calendars kept as folders: more can be added.
            if (onAddAgendaFolder) {
                // This name differs from the access button's on purpose of lookup: once access is
                // granted, the old name is no longer found and refreshAgendaPage moves the focus
                // to the section's first picker.
                button = agendaPushButton(L("添加文件夹…"), kindPrefix(kind) + QStringLiteral("Folder"));
                connectAfterClick(button, this, [this, kind](QPushButton *) {
                    if (onAddAgendaFolder)
                        onAddAgendaFolder(kind);
                });
            }
            break;
        }
    }
    QWidget *trailing = status;
    if (button) {
        button->setProperty(kAgendaKindProperty, int(kind));
        // One request runs at a time, so a pending request for reminders also disables the
        // calendar button, and the other way round.
        button->setEnabled(!m_settings.agendaAccessRequest);
        trailing = SettingsPageKit::hStack({status, button}, 8);
    }
    return agendaRow(agendaLabel(L("访问权限")), trailing);
}

// Makes the group of one kind: a summary with a bulk button, then a checkbox row per source. An
// absent selection means that every source takes part, whereas an empty set means that none does.
QWidget *NimboAgendaSourcesPage::agendaSourceSection(NimboAgendaKind kind, const QList<NimboAgendaSource> &sources,
                                                     const std::optional<QSet<QString>> &selection)
{
    const bool events = kind == NimboAgendaKind::events;
    const QString title = events ? L("日历") : L("清单");
    QList<QWidget *> rows;
    if (sources.isEmpty()) {
        // Returning here also means that an empty chosen set further down can only stand for
        // nothing selected, not for nothing to select.
        rows << SettingsPageKit::wrappingHint(events ? L("没有可用的日历") : L("没有可用的清单"));
        return SettingsPageKit::group(title, rows, 9, true);
    }
    // The header: how many are chosen, and the bulk button.
    QSet<QString> all;
    for (const NimboAgendaSource &source : sources)
        all.insert(source.id);
    // Stored ids whose source is gone are left out of the count. With sources a, b, c and a stored
    // set of a and x, chosen is just a, and the summary reads 1 of 3.
    const QSet<QString> chosen = selection ? (*selection & all) : all;
    const QLocale locale;
    QString summary;
    QString bulk = L("全选");
    if (chosen.isEmpty()) {
        summary = events ? L("未选择日历") : L("未选择清单");
    } else if (chosen.size() < all.size()) {
        const QString count = locale.toString(chosen.size()), total = locale.toString(all.size());
        summary = events ? L("已选 %@ / %@ 个日历", count, total) : L("已选 %@ / %@ 个清单", count, total);
    } else {
        const QString total = locale.toString(all.size());
        summary = Lcount(events ? QStringLiteral("已选 %@ 个日历") : QStringLiteral("已选 %@ 个清单"), all.size(), {total});
        bulk = L("取消全选");
    }
    QPushButton *bulkButton = agendaPushButton(bulk, kindPrefix(kind) + QStringLiteral("BulkSelection"));
    // The visible caption is the same in both sections, so the accessible name adds the kind to
    // tell the two buttons apart.
    bulkButton->setAccessibleName(L("%@ · %@", events ? L("日历") : L("提醒事项"), bulk));
    bulkButton->setProperty(kAgendaKindProperty, int(kind));
    connectAfterClick(bulkButton, this, [this, kind](QPushButton *) { toggleAllAgendaSources(kind); });
    rows << agendaRow(agendaLabel(summary), bulkButton);

    for (const NimboAgendaSource &source : sources) {
        auto *checkbox = new QCheckBox;
        // changeAgendaSource recovers the id from this name. It splits at the first colon, so an
        // id may hold colons itself: "Agenda.Calendar:a:b" yields "a:b".
        checkbox->setObjectName(kindPrefix(kind) + QLatin1Char(':') + source.id);
        checkbox->setProperty(kAgendaKindProperty, int(kind));
        checkbox->setChecked(!selection || selection->contains(source.id));
        // An account that is missing or merely repeats the source's title would add nothing, so it
        // is dropped from both the row and the accessible name.
        const bool showsAccount = !source.accountTitle.isEmpty() && source.accountTitle != source.title;
        checkbox->setAccessibleName(showsAccount ? L("%@ · %@", source.title, source.accountTitle) : source.title);
        connectAfterClick(checkbox, this, [this](QCheckBox *sender) { changeAgendaSource(sender); });
        QList<QLabel *> labels{new SettingsElidedLabel(source.title, settingsFont(13))};
        if (showsAccount) {
            auto *account = new SettingsElidedLabel(source.accountTitle, settingsFont(12));
            account->setForegroundRole(QPalette::PlaceholderText);
            labels << account;
        }
        rows << SettingsPageKit::configurationListRow(labels, {checkbox});
    }
    return SettingsPageKit::group(title, rows, 9, true);
}

// Redraws the whole page from agendaPreferences and agendaSnapshot, then puts the focus back by
// object name, as the widgets that held it are replaced. The range picker, filters and source
// lists appear only for a kind whose access is authorized.
void NimboAgendaSourcesPage::refreshAgendaPage(std::optional<NimboAgendaKind> completingAccessRequest)
{
    // 1.
    QString remembered;
    // Must be read before the new sections are installed, while the focused widget still belongs
    // to the page.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_settings.agendaPage->isAncestorOf(focus))
        remembered = focus->objectName();
    // Falls back to a control that was disabled at the last rebuild and so could not keep the
    // focus.
    if (remembered.isEmpty())
        remembered = m_focusAwaitingControl;
    // The waiting name serves for one rebuild; it is set again below if the control is still
    // disabled.
    m_focusAwaitingControl.clear();
    // Points into the member, so agendaSnapshot must not be reassigned while this method runs.
    const NimboAgendaSnapshot *snapshot = agendaSnapshot ? &*agendaSnapshot : nullptr;
    // 2.
    QList<QWidget *> eventRows{agendaPermissionsRow(NimboAgendaKind::events,
                                                    snapshot ? std::optional(snapshot->eventAccess) : std::nullopt)};
    // The old picker belongs to the outgoing page. Clearing the pointer keeps changeAgendaRange
    // from using it when no new picker is made.
    rangePicker = nullptr;
    if (snapshot && snapshot->eventAccess == NimboAgendaAccess::authorized) {
        // 7. Today, tomorrow, then whole days ahead, the stored one among them.
        rangePicker = picker(L("显示范围"), QStringLiteral("changeAgendaRange:"));
        // The set sorts the day counts and drops duplicates, and 1 and -1 are erased because they
        // lead the list as today and tomorrow. A stored 5 gives 1, -1, 3, 5, 7, 14 and selects
        // index 3; a stored 7 adds no item.
        std::set<int> ahead{3, 7, 14, agendaPreferences.eventDays};
        ahead.erase(1);
        ahead.erase(-1);
        QList<int> values{1, -1};
        values.append(QList<int>(ahead.cbegin(), ahead.cend()));
        for (int days : values)
            rangePicker->addItem(days == 1 ? L("今天") : days == -1 ? L("明天") : L("未来 %@ 天", QLocale().toString(days)),
                                 days);
        rangePicker->setCurrentIndex(std::max<int>(0, int(values.indexOf(agendaPreferences.eventDays))));
        connect(rangePicker, &QComboBox::activated, this, &NimboAgendaSourcesPage::changeAgendaRange);
        QComboBox *eventFilter = picker(L("事件类型"), QStringLiteral("changeAgendaEventFilter:"));
        eventFilter->addItems({L("全部事件"), L("有具体时间的事件"), L("全天事件")});
        // indexOf gives -1 for a value not in the list; the clamp then selects the first item
        // instead of leaving the box blank.
        eventFilter->setCurrentIndex(std::max<int>(0, int(kEventFilters.indexOf(agendaPreferences.eventFilter))));
        connect(eventFilter, &QComboBox::activated, this, &NimboAgendaSourcesPage::changeAgendaEventFilter);
        eventRows << SettingsPageKit::row(L("显示范围"), rangePicker) << SettingsPageKit::row(L("事件类型"), eventFilter)
                  << agendaSourceSection(NimboAgendaKind::events, snapshot->calendars, agendaPreferences.calendarIDs);
    }
    // 3.
    QList<QWidget *> reminderRows{agendaPermissionsRow(
        NimboAgendaKind::reminders, snapshot ? std::optional(snapshot->reminderAccess) : std::nullopt)};
    if (snapshot && snapshot->reminderAccess == NimboAgendaAccess::authorized) {
        QComboBox *filter = picker(L("筛选待办"), QStringLiteral("changeAgendaReminderFilter:"));
        filter->addItems({L("全部未完成事项"), L("今天到期"), L("明天到期"), L("有截止日期"), L("无截止日期")});
        filter->setCurrentIndex(std::max<int>(0, int(kReminderFilters.indexOf(agendaPreferences.reminderFilter))));
        connect(filter, &QComboBox::activated, this, &NimboAgendaSourcesPage::changeAgendaReminderFilter);
        reminderRows << SettingsPageKit::row(L("筛选待办"), filter)
                     << agendaSourceSection(NimboAgendaKind::reminders, snapshot->reminderLists,
                                            agendaPreferences.reminderListIDs);
    }
    // 4, 5. The groups made once leave the page about to go.
    QWidget *global = m_settings.globalRestContent->globalRestContentGroup();
    QWidget *player = m_settings.playerCardOptions().group();
    for (QWidget *kept : {global, player, m_positionRow.data()})
        kept->setParent(nullptr);
    auto section = [](const QString &title, const QList<QWidget *> &rows) -> QWidget * {
        return SettingsPageKit::settingsSection(title, SettingsPageKit::card(rows, 12, false), nullptr, true);
    };
    // 6.
    SettingsPageKit::installSettingsSections({global, section(L("日历事件"), eventRows), section(L("提醒事项"), reminderRows),
                                              section(L("日程卡片"), {m_positionRow}), player},
                                             m_settings.agendaPage);
    // The position row's state depends on preferences that may just have changed, and the rebuild
    // above does not update it.
    refreshAgendaPositionAvailability();
    // 8.
    if (remembered.isEmpty())
        return;
    // Fetched after installation, because the search has to run over the new page and not the old
    // one.
    QWidget *page = m_settings.agendaPage->widget();
    if (QWidget *control = agendaControl(page, remembered)) {
        control->setFocus(Qt::OtherFocusReason);
        // A disabled control (an access button while its request runs)
        // cannot hold the focus: it returns to it, or its successor, later.
        if (!control->isEnabled())
            m_focusAwaitingControl = remembered;
    } else if (completingAccessRequest && remembered == accessButtonIdentifier(*completingAccessRequest)) {
        // Trace for calendars: the focused access button is disabled while its request runs, so
        // its name waits in m_focusAwaitingControl. Once access is granted that button no longer
        // exists, and the focus goes to the range picker. If access is refused the picker is
        // missing too, and no focus is set.
        const QString first = *completingAccessRequest == NimboAgendaKind::events
            ? QStringLiteral("changeAgendaRange:")
            : QStringLiteral("changeAgendaReminderFilter:");
        if (QWidget *control = agendaControl(page, first)) {
            // The picker may lie outside the visible part of the scroll area, so it is scrolled
            // into view before it gets the focus.
            m_settings.agendaPage->ensureWidgetVisible(control, 0, 0);
            control->setFocus(Qt::OtherFocusReason);
        }
    }
}

// ---- Pushed state ----------------------------------------------------------------------------

void NimboAgendaSourcesPage::syncAgenda(const NimboAgendaPreferences &preferences, const NimboAgendaSnapshot &snapshot,
                                        std::optional<NimboAgendaKind> completingAccessRequest)
{
    // 1.
    const bool completes = completingAccessRequest && completingAccessRequest == m_settings.agendaAccessRequest;
    // 2. Rows of events and reminders alone are not shown here.
    const bool sameSources = agendaSnapshot && agendaSnapshot->eventAccess == snapshot.eventAccess
        && agendaSnapshot->reminderAccess == snapshot.reminderAccess && agendaSnapshot->calendars == snapshot.calendars
        && agendaSnapshot->reminderLists == snapshot.reminderLists;
    // An answered request forces a rebuild even if nothing else changed, since the access buttons
    // were drawn disabled and the waiting text has to go.
    const bool rebuild = !(preferences == agendaPreferences && sameSources) || completes;
    // 3.
    agendaPreferences = preferences;
    // Stored after the comparison above, which needs the previous snapshot, and before any
    // rebuild, which reads the new one.
    agendaSnapshot = snapshot;
    // Cleared before the rebuild, or the new access buttons would be drawn disabled again.
    if (completes)
        m_settings.agendaAccessRequest.reset();
    // 4.
    if (rebuild && m_settings.selectedItemIdentifier() == NimbrellaSettings::contentSourcesTab)
        refreshAgendaPage(completes ? completingAccessRequest : std::nullopt);
    else
        refreshAgendaPositionAvailability();
}

void NimboAgendaSourcesPage::syncAgendaPosition(NimboOverlayCardPosition position)
{
    // The picker's index is the position itself; the refresh that follows shows or hides the edit
    // button to match it.
    agendaPositionPicker->setCurrentIndex(int(position));
    refreshAgendaPositionAvailability();
}

void NimboAgendaSourcesPage::refreshAgendaPositionAvailability()
{
    const bool enabled = agendaPreferences.enabled;
    agendaPositionPicker->setEnabled(enabled);
    const bool custom = agendaPositionPicker->currentIndex() == int(NimboOverlayCardPosition::custom);
    // The preview button may be null; it then counts as unavailable and the tooltips are cleared.
    const QPushButton *preview = m_settings.previewButton;
    const bool previews = preview && preview->isEnabled();
    editAgendaPositionButton->setVisible(custom);
    // Needs all three: the agenda switched on, the custom place chosen and a preview that can run.
    // The plain preview button does without the custom place.
    editAgendaPositionButton->setEnabled(enabled && custom && previews);
    agendaPreviewButton->setEnabled(enabled && previews);
    // Both buttons repeat the preview button's tooltip, so whatever it tells the user about its
    // state is shown on them as well.
    for (QPushButton *button : {editAgendaPositionButton, agendaPreviewButton})
        button->setToolTip(preview ? preview->toolTip() : QString());
}

// ---- Actions -----------------------------------------------------------------------------------

void NimboAgendaSourcesPage::updateAgenda(const NimboAgendaPreferences &changed)
{
    if (changed == agendaPreferences)
        return;
    // Stored before the callback, so that a syncAgenda call made from inside it with the same
    // preferences and sources finds nothing to rebuild.
    agendaPreferences = changed;
    if (m_settings.onAgendaPreferencesChange)
        m_settings.onAgendaPreferencesChange(agendaPreferences);
    refreshAgendaPage();
}

void NimboAgendaSourcesPage::changeAgendaRange(int index)
{
    if (!rangePicker || index < 0 || index >= rangePicker->count())
        return;
    NimboAgendaPreferences changed = agendaPreferences;
    // The day count comes from the item's data, because index and days differ: index 1 is tomorrow
    // and carries -1.
    changed.eventDays = rangePicker->itemData(index).toInt();
    updateAgenda(changed);
}

void NimboAgendaSourcesPage::changeAgendaEventFilter(int index)
{
    if (index < 0 || index >= kEventFilters.size())
        return;
    NimboAgendaPreferences changed = agendaPreferences;
    changed.eventFilter = kEventFilters.at(index);
    updateAgenda(changed);
}

void NimboAgendaSourcesPage::changeAgendaReminderFilter(int index)
{
    if (index < 0 || index >= kReminderFilters.size())
        return;
    NimboAgendaPreferences changed = agendaPreferences;
    changed.reminderFilter = kReminderFilters.at(index);
    updateAgenda(changed);
}

// Turns one checkbox into a new stored set. The kind comes from its property, where 0 is read as
// events, and the id from its object name.
void NimboAgendaSourcesPage::changeAgendaSource(QAbstractButton *checkbox)
{
    // 1.
    const bool events = checkbox->property(kAgendaKindProperty).toInt() == 0;
    const QString identifier = checkbox->objectName();
    const qsizetype colon = identifier.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    const QString id = identifier.mid(colon + 1);
    // 2.
    const QList<NimboAgendaSource> sources =
        agendaSnapshot ? (events ? agendaSnapshot->calendars : agendaSnapshot->reminderLists) : QList<NimboAgendaSource>();
    QSet<QString> all;
    for (const NimboAgendaSource &source : sources)
        all.insert(source.id);
    // The source may have left the snapshot since the checkbox was drawn; its click is then
    // ignored.
    if (!all.contains(id))
        return;
    // 3, 4. The result is always a set, even one that holds every source.
    NimboAgendaPreferences changed = agendaPreferences;
    std::optional<QSet<QString>> &stored = events ? changed.calendarIDs : changed.reminderListIDs;
    // An absent selection starts from all sources. With a, b, c and nothing stored, unchecking b
    // stores a and c; starting from an empty set would have dropped them too.
    QSet<QString> chosen = stored.value_or(all);
    if (checkbox->isChecked())
        chosen.insert(id);
    else
        chosen.remove(id);
    stored = chosen;
    updateAgenda(changed);
}

// Deselects the shown sources when all of them are chosen, otherwise selects them all.
void NimboAgendaSourcesPage::toggleAllAgendaSources(NimboAgendaKind kind)
{
    const bool events = kind == NimboAgendaKind::events;
    // 1.
    QSet<QString> shown;
    if (agendaSnapshot)
        for (const NimboAgendaSource &source : events ? agendaSnapshot->calendars : agendaSnapshot->reminderLists)
            shown.insert(source.id);
    if (shown.isEmpty())
        return;
    // 2, 3. Chosen sources that are gone stay chosen either way.
    NimboAgendaPreferences changed = agendaPreferences;
    std::optional<QSet<QString>> &stored = events ? changed.calendarIDs : changed.reminderListIDs;
    const QSet<QString> chosen = stored.value_or(shown);
    // With a and b shown, a stored set of a and x becomes a, b, x; a stored a, b, x becomes x
    // alone. With nothing stored, everything counts as chosen and the result is an empty set.
    stored = chosen.contains(shown) ? chosen - shown : chosen | shown;
    // 4.
    updateAgenda(changed);
}

void NimboAgendaSourcesPage::requestAgendaAccess(NimboAgendaKind kind)
{
    // 1. Denied, restricted or granted access is not asked for again.
    if (agendaSnapshot) {
        const NimboAgendaAccess access =
            kind == NimboAgendaKind::events ? agendaSnapshot->eventAccess : agendaSnapshot->reminderAccess;
        if (access != NimboAgendaAccess::notDetermined)
            return;
    }
    // 2.
    if (m_settings.agendaAccessRequest || !m_settings.onAgendaAccessRequest)
        return;
    // 3.
    m_settings.agendaAccessRequest = kind;
    refreshAgendaPage();
    m_settings.onAgendaAccessRequest(kind);
}

void NimboAgendaSourcesPage::changeAgendaPosition(int index)
{
    // Bounded by the custom place, the highest value the cast below may receive.
    if (!agendaPreferences.enabled || index < 0 || index > int(NimboOverlayCardPosition::custom))
        return;
    // The picker already holds the new index here, so the edit button appears or disappears before
    // the change is reported.
    refreshAgendaPositionAvailability();
    if (m_settings.onAgendaPositionChange)
        m_settings.onAgendaPositionChange(NimboOverlayCardPosition(index));
}
