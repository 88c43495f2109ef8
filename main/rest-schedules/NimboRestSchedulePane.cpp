/*
 * Builds the rest schedule settings page and turns clicks on it into changes of the store. Fixed
 * parts are made once, while the rule cards are thrown away and rebuilt from the store each time
 * it signals a change, so handlers write to the store and leave the redraw to that signal. Cards
 * remember a rule by its id, and handlers look the rule up again at click time. Editor,
 * confirmation, history and preview alert are sheets on the host window, and each is refused while
 * another sheet is attached.
 */
#include "main/rest-schedules/NimboRestSchedulePane.h"

#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/rest-schedules/NimboNameOrder.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest-schedules/ScheduleEditorKit.h"
#include "main/settings/NimboHistoryList.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/ScheduleListKit.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Kept in one place because the line above the rule list and the accessible description of the
// paused switches must read the same.
const char *kSwitchedOff = "定时休息已关闭。打开上方总开关后，已启用的计划才会运行。";

// The label is returned without a parent, so the caller has to put it into a widget's layout,
// which then takes ownership.
QLabel *wrappingLabel(const QString &text, int size, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(settingsFont(size, weight));
    return label;
}

// The dimmer colour is taken from the label's own palette at the moment of the call and replaces
// just the text colour.
void secondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

} // namespace

// `build()` has to run before `refresh()`, which writes into the widgets it creates. The store and
// the clock are held by reference and must outlive the pane.
NimboRestSchedulePane::NimboRestSchedulePane(NimboRestScheduleStore &store, Preview onPreview, Clock &clock,
                                             NimboRestScheduleEditor::ConnectedDisplays connectedDisplays, QWidget *parent)
    : QWidget(parent), m_store(store), m_onPreview(std::move(onPreview)), m_clock(clock),
      m_connectedDisplays(std::move(connectedDisplays))
{
    build();
    connect(&m_store, &NimboRestScheduleStore::didChange, this, &NimboRestSchedulePane::refresh);
    refresh();
}

NimboRestSchedulePane::~NimboRestSchedulePane() = default;

QWidget *NimboRestSchedulePane::scheduleCard(const QList<QWidget *> &views)
{
    return ScheduleListKit::card(views, SettingsPalette::group());
}

// Runs once, from the constructor. Status texts and the rule list are left empty here and filled
// by `refresh()`.
void NimboRestSchedulePane::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new QScrollArea(this);
    SettingsAccessibility::leaveFocusToControls(m_page);
    layout->addWidget(m_page);

    // The status card.
    auto *masterRow = new QWidget;
    auto *masterLine = new QHBoxLayout(masterRow);
    masterLine->setContentsMargins(0, 0, 0, 0);
    QLabel *masterTitle = wrappingLabel(L("启用定时休息"), 13, QFont::Medium);
    // Undoes the wrapping set by `wrappingLabel`, so the title stays on one line beside the
    // stretch and the switch.
    masterTitle->setWordWrap(false);
    masterLine->addWidget(masterTitle);
    masterLine->addStretch(1);
    auto *master = new NimboSwitch;
    master->setAccessibleName(L("启用定时休息"));
    // Uses `clicked`, which `setChecked()` does not emit. `refresh()` can therefore set the switch
    // from the store without writing the same value back.
    connect(master, &NimboSwitch::clicked, this, [this] { changeMaster(); });
    m_master = master;
    masterLine->addWidget(master);
    m_wakeStatus = wrappingLabel(QString(), 12, QFont::Medium);
    secondary(m_wakeStatus);
    m_skipStatus = wrappingLabel(QString(), 12);
    secondary(m_skipStatus);
    QLabel *explanation = wrappingLabel(
        L("到点自动开始休息。睡眠、锁屏、会议模式、黑屏模式或预览期间的定时会跳过。结束休息由你控制。"), 12);
    secondary(explanation);
    QWidget *status = scheduleCard({masterRow, m_wakeStatus, m_skipStatus, explanation});

    // The list of rules with its two buttons.
    m_rows = new QWidget;
    m_rowStack = new QVBoxLayout(m_rows);
    m_rowStack->setContentsMargins(0, 0, 0, 0);
    m_rowStack->setSpacing(8);
    auto *buttons = new QWidget;
    auto *buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(0, 0, 0, 0);
    buttonLine->setSpacing(8);
    auto *history = new QPushButton(L("执行记录"));
    connect(history, &QPushButton::clicked, this, [this] { showExecutionHistory(); });
    auto *add = new QPushButton(SettingsSymbols::icon(QStringLiteral("plus")), L("创建定时休息…"));
    connect(add, &QPushButton::clicked, this, [this] { addRule(); });
    buttonLine->addWidget(history);
    buttonLine->addWidget(add);

    SettingsPageKit::installSettingsSections(
        {status, SettingsPageKit::settingsSection(L("休息计划"), m_rows, buttons, true)}, m_page);
}

QList<QToolButton *> NimboRestSchedulePane::actionButtons() const
{
    // The search goes by object name, so it depends on the buttons made by
    // `ScheduleListKit::actionsButton` carrying exactly this name.
    return m_rows->findChildren<QToolButton *>(QStringLiteral("ruleActions"));
}

// Redraws the page from the store. Widgets inside `m_rows` do not survive a call, so code that may
// trigger a store change must not use a card's widgets afterwards.
void NimboRestSchedulePane::refresh()
{
    const bool on = m_store.isEnabled();
    m_master->setChecked(on);
    m_wakeStatus->setVisible(on);
    m_wakeStatus->setText(on ? m_store.upcomingSummary() : QString());
    // The last skip is shown whether or not the master switch is on, unlike the line about the
    // next start.
    const std::optional<QString> skip = m_store.lastSkipSummary();
    m_skipStatus->setText(skip.value_or(QString()));
    m_skipStatus->setVisible(skip.has_value());

    // Keyboard focus on a rule's switch survives the redraw.
    QString focused;
    // The name must be read before `clearRows` removes the cards. Preview button and switch both
    // carry the rule id as their object name, so focus on either one comes back on the rule's
    // switch.
    if (QWidget *focus = window() ? window()->focusWidget() : nullptr; focus && m_rows->isAncestorOf(focus))
        focused = focus->objectName();

    ScheduleListKit::clearRows(m_rowStack);
    // With the master switch off the notice is added on top, and the rules are still listed below
    // it, so they can be edited while nothing runs.
    if (!on) {
        QLabel *off = wrappingLabel(L(kSwitchedOff), 12);
        QPalette palette = off->palette();
        palette.setColor(QPalette::WindowText, SettingsPalette::warningText().resolved(this));
        off->setPalette(palette);
        m_rowStack->addWidget(off);
    }
    const QList<NimboRestScheduleRule> rules = m_store.displayedRules();
    if (rules.isEmpty()) {
        QLabel *empty = wrappingLabel(L("创建单次或每周重复的定时休息。"), 12);
        secondary(empty);
        m_rowStack->addWidget(scheduleCard({empty}));
        return;
    }
    QWidget *refocus = nullptr;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const NimboRestScheduleRule &rule = rules[i];
        // This text links the widgets to their rule: it becomes their object name, and
        // `toggleRule` parses it back into the id.
        const QString id = NimboRestScheduleJson::uuidString(rule.id);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *title = new QLabel(rule.displayName());
        title->setFont(settingsFont(13, QFont::Medium));
        auto *detail = new QLabel(subtitle(rule));
        detail->setFont(settingsFont(12));
        secondary(detail);
        // The ignored width policy with a minimum of 40 lets a long name or subtitle be cut off
        // instead of widening the card; the tooltip keeps the full text.
        for (QLabel *label : {title, detail}) {
            label->setMinimumWidth(40);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setToolTip(label->text());
            texts->addWidget(label);
        }
        line->addLayout(texts, 1);

        auto *preview = new QPushButton(L("预览"));
        preview->setObjectName(id);
        preview->setAccessibleName(L("预览遮罩") + QLatin1Char(' ') + rule.displayName());
        preview->setToolTip(L("预览遮罩"));
        preview->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The id is captured by value because `rule` refers into a list that ends with this call,
        // long before the click.
        connect(preview, &QPushButton::clicked, this, [this, uuid = rule.id] { previewRule(uuid); });
        line->addWidget(preview);

        auto *menu = new QMenu;
        auto item = [&](const QString &text, const char *symbol, bool enabled, std::function<void()> run) {
            QAction *action = menu->addAction(SettingsSymbols::icon(QString::fromLatin1(symbol)), text);
            action->setData(id);
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, std::move(run));
        };
        item(L("编辑…"), "pencil", true, [this, uuid = rule.id] { editRule(uuid); });
        menu->addSeparator();
        // The ends of the list cannot move outwards. With three rules, row 0 has no move up and
        // row 2 no move down (2 < 2 is false); a single rule has neither.
        item(L("向上移"), "arrow.up", i > 0, [this, uuid = rule.id] { moveRule(uuid, -1); });
        item(L("向下移"), "arrow.down", i < rules.size() - 1, [this, uuid = rule.id] { moveRule(uuid, 1); });
        menu->addSeparator();
        item(L("删除…"), "trash", true, [this, uuid = rule.id] { confirmRemoveRule(uuid); });
        line->addWidget(ScheduleListKit::actionsButton(menu, L("「%@」的操作", rule.displayName())));

        auto *toggle = new NimboSwitch;
        toggle->setChecked(rule.isEnabled);
        toggle->setObjectName(id);
        toggle->setAccessibleName(rule.displayName());
        // The raw pointer is good inside the handler because the switch is itself the sender, and
        // its connection ends when it is destroyed.
        connect(toggle, &NimboSwitch::clicked, this, [this, toggle] { toggleRule(toggle); });
        // The switch keeps showing the rule's own setting and still accepts clicks; it gets a
        // paused look and an explanation for assistive tools.
        if (!on) {
            setPausedSwitchAppearance(toggle, true);
            toggle->setAccessibleDescription(L(kSwitchedOff));
        }
        line->addWidget(toggle);
        if (!focused.isEmpty() && focused == id)
            refocus = toggle;
        m_rowStack->addWidget(scheduleCard({row}));
    }
    if (refocus)
        refocus->setFocus();
}

// Joins timing, displays and appearance with a middle dot. The timing piece depends on the
// frequency, the displays piece on the scope.
QString NimboRestSchedulePane::subtitle(const NimboRestScheduleRule &rule) const
{
    QStringList pieces;
    if (rule.frequency == NimboRestScheduleRule::Repeat::once) {
        QString when = NimboRestScheduleStore::summaryDate(rule.date);
        // The negated comparison counts a date equal to now as expired, which agrees with
        // `nextOccurrence`, where a start must lie strictly after the reference.
        if (!(rule.date > Clock::referenceSeconds(m_clock.now())))
            when += QStringLiteral(" · ") + L("已到期");
        pieces << when;
    } else {
        // The minute is turned into an instant just to format it: 570 becomes 34200 seconds, nine
        // and a half hours past the reference point. It stands for a time of day and not for a
        // date, hence the dedicated zone.
        pieces << NimboWeekdayPicker::summary(rule.days, QStringLiteral(", ")) + QStringLiteral(" · ")
                + NimboDateTimeFormat::formatted(Clock::fromReferenceSeconds(double(rule.minuteOfDay) * 60.0),
                                                 QStringLiteral("HH:mm"), NimboDateTimeFormat::timeOfDayZone());
    }
    switch (rule.scope) {
    case NimboRestScheduleScope::selected: pieces << L("跟随显示器设置"); break;
    case NimboRestScheduleScope::all: pieces << L("全部显示器"); break;
    case NimboRestScheduleScope::specific: {
        // The map's values are the display names. They are sorted by name because the map itself
        // is ordered by identifier, and a missing or empty map falls back to a general text.
        QStringList names = rule.selectedDisplays ? rule.selectedDisplays->values() : QStringList();
        pieces << (names.isEmpty() ? L("定时休息指定显示器") : NimboNameOrder::sorted(names).join(QStringLiteral(", ")));
        break;
    }
    }
    pieces << m_store.appearanceTitle(rule);
    return pieces.join(QStringLiteral(" · "));
}

// Returns a copy of the rule as the store holds it now, or nothing if it has been removed since
// the card was drawn. Changing the copy has no effect until it goes through `saveRule`.
std::optional<NimboRestScheduleRule> NimboRestSchedulePane::rule(const QUuid &id) const
{
    for (const NimboRestScheduleRule &r : m_store.state().rules)
        if (r.id == id)
            return r;
    return std::nullopt;
}

void NimboRestSchedulePane::changeMaster()
{
    const bool on = m_master->isChecked();
    // Skips the store when the value is already the same, so no needless write is made.
    if (on != m_store.isEnabled())
        m_store.setEnabled(on);
}

void NimboRestSchedulePane::addRule()
{
    NimboRestScheduleRule rule;
    // Proposes a start one hour ahead: opened at 10:00, the editor offers 11:00. The rule is not
    // in the store until the editor saves it.
    rule.date = Clock::referenceSeconds(m_clock.now()) + 3600;
    showEditor(rule, true);
}

void NimboRestSchedulePane::showEditor(const NimboRestScheduleRule &rule, bool isNew)
{
    QWidget *host = window();
    // `m_editor` stays set while its sheet is up, so a second call does nothing. The host must
    // also be visible and free of other sheets.
    if (m_editor || !host || !host->isVisible() || SettingsSheet::attachedSheet(host))
        return;
    m_editor = std::make_unique<NimboRestScheduleEditor>(rule, isNew, m_store.availableStyles(), m_connectedDisplays);
    // Gives the editor the pane's clock, so its check for a future date and the expired mark in
    // `subtitle` use the same time.
    m_editor->now = [this] { return m_clock.now(); };
    // The callbacks hold a guarded pointer and test it, because they may run after the pane has
    // been destroyed.
    QPointer<NimboRestSchedulePane> self(this);
    m_editor->onSave = [self](const NimboRestScheduleRule &saved) {
        if (self)
            self->m_store.saveRule(saved);
    };
    // Previews the unsaved draft through the same target type as `previewRule`, without storing
    // it.
    m_editor->onPreview = [self](const NimboRestScheduleRule &draft) -> std::optional<QString> {
        if (!self || !self->m_onPreview)
            return L("当前无法预览休息计划。");
        return self->m_onPreview(NimboRestScheduleTarget::from({draft}));
    };
    QDialog *panel = m_editor->panel();
    panel->setPalette(host->palette());
    panel->resize(468, int(ScheduleSheetStyle::height(host)));
    // `release()` empties `m_editor` at once, so a new editor can be opened, while `deleteLater()`
    // puts off the destruction until control is back in the event loop.
    SettingsSheet::begin(host, panel, [self](int) {
        // The sheet is over; the editor goes once its own click has returned.
        if (self && self->m_editor)
            self->m_editor.release()->deleteLater();
    });
}

void NimboRestSchedulePane::toggleRule(QAbstractButton *toggle)
{
    // A null toggle, or a name that is not an id, gives a null id, and the call ends without
    // touching the store.
    const QUuid id = QUuid::fromString(toggle ? toggle->objectName() : QString());
    std::optional<NimboRestScheduleRule> found = id.isNull() ? std::nullopt : rule(id);
    if (!found)
        return;
    // The state is read before `saveRule`, since the store's change signal leads to `refresh()`,
    // which clears the card this toggle sits in.
    found->isEnabled = toggle->isChecked();
    m_store.saveRule(*found);
}

void NimboRestSchedulePane::editRule(const QUuid &id)
{
    if (const std::optional<NimboRestScheduleRule> found = rule(id))
        showEditor(*found, false);
}

void NimboRestSchedulePane::moveRule(const QUuid &id, int offset)
{
    // A menu may outlast its rule, so a move for an id that is gone is dropped. The offset is -1
    // for up and 1 for down.
    if (rule(id))
        m_store.moveDisplayedRule(id, offset);
}

void NimboRestSchedulePane::confirmRemoveRule(const QUuid &id)
{
    const std::optional<NimboRestScheduleRule> found = rule(id);
    QWidget *host = window();
    if (!found || !host || SettingsSheet::attachedSheet(host))
        return;
    // Nothing is removed until the user confirms. The callback keeps the id and not the rule, so
    // what it removes is whatever the store then holds under that id.
    QPointer<NimboRestSchedulePane> self(this);
    SettingsActionConfirmation::present(host, m_clock, L("删除「%@」？", found->displayName()), std::nullopt, L("删除"), true, 0,
                                        nullptr, [self, id] {
                                            if (self)
                                                self->m_store.removeRule(id);
                                        });
}

void NimboRestSchedulePane::previewRule(const QUuid &id)
{
    const std::optional<NimboRestScheduleRule> found = rule(id);
    QWidget *host = window();
    if (!found || !host || SettingsSheet::attachedSheet(host) || !m_onPreview)
        return;
    // A message means the preview did not start, so the window stays and carries the alert.
    // Without one the preview is showing, and the settings window is hidden.
    if (const std::optional<QString> message = m_onPreview(NimboRestScheduleTarget::from({*found}))) {
        auto *alert = new QMessageBox(QMessageBox::NoIcon, QString(), *message, QMessageBox::NoButton);
        alert->addButton(L("好"), QMessageBox::AcceptRole);
        SettingsSheet::begin(host, alert, [](int) {});
        return;
    }
    host->hide();
}

void NimboRestSchedulePane::showExecutionHistory()
{
    QWidget *host = window();
    if (!host || !host->isVisible() || SettingsSheet::attachedSheet(host))
        return;
    QList<NimboHistoryEntry> entries;
    // The history is optional in the stored state; an absent one is shown like an empty one.
    const QList<NimboRestScheduleExecution> records = m_store.state().history.value_or(QList<NimboRestScheduleExecution>());
    for (const NimboRestScheduleExecution &record : records) {
        NimboHistoryEntry entry;
        entry.id = record.id;
        entry.date = Clock::fromReferenceSeconds(record.occurrence);
        entry.title = record.ruleNames.isEmpty() ? L("定时休息") : record.ruleNames.join(QStringLiteral(" · "));
        // A missing skip reason marks a rest that did start. A manual skip gets its own text,
        // while other reasons follow a general "skipped" prefix.
        if (!record.skipReason) {
            entry.details = {L("休息记录：开始休息")};
            entry.symbol = QStringLiteral("moon.fill");
            entry.tint = NimboHistoryEntry::Tint::indigo;
        } else {
            entry.details = {*record.skipReason == NimboRestScheduleSkipReason::manuallySkipped
                                 ? L("手动跳过")
                                 : L("已跳过") + QStringLiteral(" · ") + NimboRestScheduleSkipReasons::title(*record.skipReason)};
            entry.symbol = QStringLiteral("minus.circle");
            entry.tint = NimboHistoryEntry::Tint::secondary;
        }
        entries.append(entry);
    }
    const int n = int(entries.size());
    NimboHistoryList::Content content;
    content.title = L("执行记录");
    content.emptyMessage = L("还没有执行记录");
    content.rows = entries;
    QPointer<NimboRestSchedulePane> self(this);
    // The height grows with the rows up to a limit: none gives 170, three give 56 * 3 + 116 = 284,
    // and six would give 452 but stop at 420. The second callback clears `m_historyPanel`, so
    // `historyPanel()` returns null after it has run.
    m_historyPanel = ScheduleListKit::presentHistory(
        host, m_clock, std::move(content), n == 0 ? 170 : std::min(std::max(56 * n, 54) + 116, 420),
        [self] {
            if (self)
                self->m_store.clearExecutionHistory();
        },
        [self] {
            if (self)
                self->m_historyPanel = nullptr;
        },
        L("%@ · %@", L("定时休息"), L("执行记录")));
}
