/*
 * Runs the sheet that creates or edits one rest schedule, working on its own copy of the rule. The
 * constructor fills the controls from that copy, and the controls and the display selection then
 * hold the edits until a draft is read from them. Preview and save share visualDraft() for name,
 * displays and appearance; only saving also reads and checks the time. The result leaves through
 * onPreview and onSave, so cancelling needs no undo. Whatever changes the rows ends in
 * changeFrequency(), which decides what is visible.
 */
#include "main/rest-schedules/NimboRestScheduleEditor.h"

#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/rest-schedules/NimboNameOrder.h"
#include "main/rest-schedules/ScheduleEditorKit.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

NimboRestScheduleEditor::NimboRestScheduleEditor(const NimboRestScheduleRule &rule, bool isNew,
                                                 const QList<NimboDisplayStyle> &styles, ConnectedDisplays connectedDisplays,
                                                 QObject *parent)
    : QObject(parent), m_rule(rule), m_styles(styles), m_connectedDisplays(std::move(connectedDisplays)),
      m_selectedDisplays(rule.selectedDisplays.value_or(QMap<QString, QString>()))
{
    m_panel = new QDialog;
    m_panel->resize(468, 420);
    // Both pickers exist whatever the frequency, so switching back and forth keeps what was typed
    // in each. They must be made before build(), which sets their dates and puts them into rows.
    m_once = new NimboDateTimePicker(true, std::nullopt, L("开始日期和时间"));
    m_time = new NimboDateTimePicker(false, std::nullopt, L("开始时间"));
    m_feedback = new QLabel;
    build(isNew);
    // A display plugged in or out while the sheet is open shows at once.
    for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved})
        connect(qGuiApp, signal, this, [this] { refreshDisplays(); });
}

NimboRestScheduleEditor::~NimboRestScheduleEditor()
{
    // The sheet normally owns and ends its panel; one never shown goes here.
    if (m_panel && !SettingsSheet::parentWindow(m_panel))
        delete m_panel.data();
}

void NimboRestScheduleEditor::build(bool isNew)
{
    const QString title = isNew ? L("创建定时休息") : L("编辑定时休息");
    m_panel->setWindowTitle(title);

    const QString nameCaption = L("计划名");
    m_name = new QLineEdit(m_rule.name);
    m_name->setPlaceholderText(L("可留空"));
    m_name->setAccessibleName(nameCaption);
    m_name->setFixedWidth(220);

    m_frequency = new QComboBox;
    m_frequency->addItems({L("单次"), L("每周")});
    // The index is the enum's value, so the order of the items added above must match Repeat.
    // Setting it in code does not emit activated, which reports the user's choices only.
    m_frequency->setCurrentIndex(int(m_rule.frequency));
    m_frequency->setAccessibleName(L("执行频率"));
    connect(m_frequency, &QComboBox::activated, this, [this] { changeFrequency(); });

    m_scope = new QComboBox;
    m_scope->addItems({L("跟随显示器设置"), L("全部显示器"), L("定时休息指定显示器")});
    // Here too the item order must follow the enum, NimboRestScheduleScope; visualDraft() casts
    // the index straight back.
    m_scope->setCurrentIndex(int(m_rule.scope));
    m_scope->setAccessibleName(L("显示器范围"));
    connect(m_scope, &QComboBox::activated, this, [this] { changeFrequency(); });

    m_displayScroll = new QScrollArea;
    m_displayScroll->setFrameShape(QFrame::NoFrame);
    m_displayScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_displayScroll->setWidgetResizable(true);
    m_displayScroll->viewport()->setAutoFillBackground(false);
    m_displayChoices = new NimboRestScheduleDocument;
    m_displayList = new QVBoxLayout(m_displayChoices);
    m_displayList->setContentsMargins(12, 2, 6, 2);
    m_displayList->setSpacing(6);
    m_displayList->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_displayScroll->setWidget(m_displayChoices);
    m_displayScroll->setFixedHeight(24);

    m_appearance = new QComboBox;
    m_appearance->setAccessibleName(L("休息画面样式"));
    m_appearance->setMaximumWidth(250);
    m_appearance->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    configureAppearancePicker();

    m_once->syncDate(Clock::fromReferenceSeconds(m_rule.date));
    // The time picker's zone has no offset, so the minute of the day maps directly to seconds: 450
    // becomes 27000 s and shows as 07:30.
    m_time->syncDate(Clock::fromReferenceSeconds(double(m_rule.minuteOfDay) * 60.0));
    m_days = new NimboWeekdayPicker;
    m_days->setSelectedDays(m_rule.days);

    m_feedback->setWordWrap(true);
    m_feedback->setFont(settingsFont(12));
    m_feedback->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    m_feedback->hide();

    m_onceRow = ScheduleEditorContentView::row(L("开始日期和时间"), m_once);
    m_timeRow = ScheduleEditorContentView::row(L("开始时间"), m_time);
    m_daysRow = ScheduleEditorContentView::row(L("选择重复日期"), m_days);

    auto *save = new QPushButton(L("保存"));
    // Enter saves, while cancel and preview give up auto-default so that they do not take the key
    // when focused.
    save->setDefault(true);
    save->setAutoDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { saveAndClose(); });
    auto *cancel = new QPushButton(L("取消"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    auto *preview = new QPushButton(L("预览"));
    preview->setAutoDefault(false);
    preview->setAccessibleName(L("预览遮罩"));
    preview->setToolTip(L("预览遮罩"));
    connect(preview, &QPushButton::clicked, this, [this] { previewDraft(); });

    const QList<QWidget *> fields{
        ScheduleEditorContentView::row(nameCaption, m_name),
        ScheduleEditorContentView::row(L("执行频率"), m_frequency),
        m_onceRow, m_timeRow, m_daysRow,
        ScheduleEditorContentView::row(L("显示器范围"), m_scope),
        m_displayScroll,
        ScheduleEditorContentView::row(L("休息画面样式"), m_appearance),
        m_feedback,
    };
    auto *content = new ScheduleEditorContentView(title, fields, cancel, save, preview, m_panel);
    m_content = content;
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Escape ends the sheet through QDialog::reject, which is cancelling.
    connect(m_panel, &QDialog::rejected, this, [] {});
    // Comes last because it also runs changeFrequency(), which needs the rows, the combo boxes and
    // the feedback label to exist.
    refreshDisplays();
    m_name->setFocus();
}

// Fills the combo box and m_appearanceChoices in step, so that one index serves both. With two
// styles, 0 follows the displays, 1 and 2 are the styles, and a custom or deleted entry, if
// needed, is 3. An item added to one must be added to the other at the same place.
void NimboRestScheduleEditor::configureAppearancePicker()
{
    m_appearance->clear();
    m_appearanceChoices.clear();
    m_appearance->addItem(L("跟随显示器分配"));
    m_appearanceChoices.append({AppearanceChoice::Kind::followDisplays, QUuid()});
    for (const NimboDisplayStyle &style : std::as_const(m_styles)) {
        m_appearance->addItem(style.name);
        m_appearanceChoices.append({AppearanceChoice::Kind::style, style.id});
    }
    if (!m_rule.styleID) {
        // The custom entry is offered only when the rule already has such an appearance, as this
        // sheet can keep one but has no controls to make one.
        if (m_rule.hasCustomAppearance()) {
            m_appearance->addItem(L("自定画面"));
            m_appearanceChoices.append({AppearanceChoice::Kind::custom, QUuid()});
            m_appearance->setCurrentIndex(int(m_appearanceChoices.size()) - 1);
        } else {
            m_appearance->setCurrentIndex(0);
        }
        return;
    }
    for (qsizetype i = 0; i < m_appearanceChoices.size(); ++i)
        if (m_appearanceChoices[i].kind == AppearanceChoice::Kind::style && m_appearanceChoices[i].styleID == *m_rule.styleID) {
            m_appearance->setCurrentIndex(int(i));
            return;
        }
    // No style has the rule's ID any more. The extra entry carries that ID, so saving without
    // touching the box leaves the rule's reference as it was.
    m_appearance->addItem(L("样式已删除 · 跟随显示器分配"));
    m_appearanceChoices.append({AppearanceChoice::Kind::missing, *m_rule.styleID});
    m_appearance->setCurrentIndex(int(m_appearanceChoices.size()) - 1);
}

// Serves the scope box and refreshDisplays() as well as the frequency box: it sets the visibility
// of each dependent row from the current indexes. Hidden controls keep their values.
void NimboRestScheduleEditor::changeFrequency()
{
    const bool weekly = m_frequency->currentIndex() == int(NimboRestScheduleRule::Repeat::weekly);
    if (m_onceRow)
        m_onceRow->setVisible(!weekly);
    if (m_timeRow)
        m_timeRow->setVisible(weekly);
    if (m_daysRow)
        m_daysRow->setVisible(weekly);
    m_displayScroll->setVisible(m_scope->currentIndex() == int(NimboRestScheduleScope::specific));
    // A message may concern the choice just changed, so it goes; the next preview or save checks
    // again.
    m_feedback->hide();
}

QList<QCheckBox *> NimboRestScheduleEditor::displayChoices() const
{
    // Direct children only, which leaves out rows that refreshDisplays() has detached but whose
    // deletion is still pending.
    return m_displayChoices->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
}

// Rebuilds the list from the displays connected now, followed by the selected ones that are not.
// The selection itself survives, so unplugging a display does not drop it from the schedule.
void NimboRestScheduleEditor::refreshDisplays()
{
    while (QLayoutItem *item = m_displayList->takeAt(0)) {
        // A checkbox may be the sender of the click that rebuilds the list.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<std::pair<QString, QString>> connected = m_connectedDisplays ? m_connectedDisplays() : QList<std::pair<QString, QString>>();
    QSet<QString> connectedIDs;
    int lines = 0;
    for (const auto &[identifier, name] : connected) {
        connectedIDs.insert(identifier);
        // A selected display takes its current name, which is the one shown later if it is
        // unplugged.
        if (m_selectedDisplays.contains(identifier))
            m_selectedDisplays.insert(identifier, name);
        addDisplayChoice(identifier, name);
        ++lines;
    }
    QList<std::pair<QString, QString>> missing;
    for (auto it = m_selectedDisplays.cbegin(); it != m_selectedDisplays.cend(); ++it)
        if (!connectedIDs.contains(it.key()))
            missing.append({it.key(), it.value()});
    // The map yields the entries by identifier, and the stable sort keeps that order among
    // displays with equal names.
    std::stable_sort(missing.begin(), missing.end(), [](const auto &a, const auto &b) { return NimboNameOrder::less(a.second, b.second); });
    for (const auto &[identifier, name] : missing) {
        addDisplayChoice(identifier, L("%@（未连接）", name));
        ++lines;
    }
    if (lines == 0) {
        auto *none = new QLabel(L("当前没有连接的显示器"), m_displayChoices);
        none->setForegroundRole(QPalette::PlaceholderText);
        m_displayList->addWidget(none);
        lines = 1;
    }
    // Each line gets 23 pixels plus 4 in all: two lines make 50, five make 119. From the sixth on
    // the height stays at 119 and the list scrolls.
    m_displayScroll->setFixedHeight(std::min(23 * lines + 4, 119));
    changeFrequency();
}

void NimboRestScheduleEditor::addDisplayChoice(const QString &identifier, const QString &title)
{
    auto *checkbox = new QCheckBox(m_displayChoices);
    // The object name carries the identifier to toggleDisplay(), since the visible text may be
    // shortened or marked as not connected.
    checkbox->setObjectName(identifier);
    checkbox->setChecked(m_selectedDisplays.contains(identifier));
    const QString elided = checkbox->fontMetrics().elidedText(title, Qt::ElideRight, 360);
    checkbox->setText(elided);
    checkbox->setToolTip(title);
    connect(checkbox, &QCheckBox::clicked, this, [this, checkbox] { toggleDisplay(checkbox); });
    m_displayList->addWidget(checkbox);
}

// Brings the selection in line with a clicked box. The display is looked up afresh, because it may
// have been unplugged since the list was built, and only a connected one can be added.
void NimboRestScheduleEditor::toggleDisplay(QCheckBox *checkbox)
{
    const QString identifier = checkbox ? checkbox->objectName() : QString();
    if (identifier.isEmpty())
        return;
    std::optional<QString> name;
    if (m_connectedDisplays)
        for (const auto &[id, displayName] : m_connectedDisplays())
            if (id == identifier)
                name = displayName;
    m_feedback->hide();
    if (checkbox->isChecked() && name) {
        m_selectedDisplays.insert(identifier, *name);
        return;
    }
    m_selectedDisplays.remove(identifier);
    // A display that is not connected was listed only because it was selected; once removed, its
    // row must go too, and it cannot be ticked again until it is plugged in.
    if (!name)
        refreshDisplays();
}

void NimboRestScheduleEditor::showFeedback(const QString &message)
{
    m_feedback->setText(message);
    m_feedback->show();
    if (auto *column = m_content ? static_cast<ScheduleEditorContentView *>(m_content)->fieldColumn() : nullptr) {
        // The column takes its new size with the message shown before scrolling, or the scroll
        // would work from the old height.
        column->widget()->adjustSize();
        column->ensureWidgetVisible(m_feedback);
    }
}

// Reads the controls into a copy of the rule, so fields this sheet does not show pass through
// unchanged. Frequency, date, minute and days still hold the old values here; saveAndClose() sets
// them. Returns none, with a message, when specific displays are wanted but none is selected, and
// also when no appearance is current.
std::optional<NimboRestScheduleRule> NimboRestScheduleEditor::visualDraft()
{
    NimboRestScheduleRule draft = m_rule;
    draft.name = m_name->text();
    // The clamp turns the -1 of a box without a current item into 0, the first scope.
    draft.scope = NimboRestScheduleScope(std::clamp(m_scope->currentIndex(), 0, 2));
    if (draft.scope == NimboRestScheduleScope::specific) {
        if (m_selectedDisplays.isEmpty()) {
            showFeedback(L("请至少选择一台显示器"));
            return std::nullopt;
        }
        draft.selectedDisplays = m_selectedDisplays;
    } else {
        // Only the draft loses the displays; m_selectedDisplays keeps them, so the ticks are still
        // there if the user returns to that scope.
        draft.selectedDisplays.reset();
    }
    const int index = m_appearance->currentIndex();
    if (index < 0 || index >= m_appearanceChoices.size())
        return std::nullopt;
    const AppearanceChoice &choice = m_appearanceChoices[index];
    switch (choice.kind) {
    case AppearanceChoice::Kind::style:
    // A deleted style is written back like an existing one. Either way the rule's own appearance,
    // text and overlay overrides are cleared, so a style ID never stands beside them.
    case AppearanceChoice::Kind::missing:
        draft.styleID = choice.styleID;
        draft.appearanceID.reset();
        draft.textOverride.reset();
        draft.overlayOverrides.reset();
        break;
    case AppearanceChoice::Kind::followDisplays:
        draft.styleID.reset();
        draft.appearanceID.reset();
        draft.textOverride.reset();
        draft.overlayOverrides.reset();
        break;
    // Nothing to set: the draft already has the custom values from m_rule, and this entry exists
    // only when that rule has no style ID.
    case AppearanceChoice::Kind::custom:
        break;
    }
    return draft;
}

void NimboRestScheduleEditor::previewDraft()
{
    if (!onPreview || !m_panel || !SettingsSheet::parentWindow(m_panel))
        return;
    if (QWidget *focus = m_panel->focusWidget())
        focus->clearFocus(); // ends editing, so typed text is read in its final form
    const std::optional<NimboRestScheduleRule> draft = visualDraft();
    if (!draft)
        return;
    // A returned text means the preview did not start and is shown in the sheet; none means it
    // did, and the window holding the sheet is then hidden.
    if (const std::optional<QString> message = onPreview(*draft)) {
        showFeedback(*message);
        return;
    }
    m_feedback->hide();
    if (QWidget *window = SettingsSheet::parentWindow(m_panel))
        window->hide();
}

void NimboRestScheduleEditor::saveAndClose()
{
    if (QWidget *focus = m_panel ? m_panel->focusWidget() : nullptr)
        if (auto *field = qobject_cast<QLineEdit *>(focus))
            emit field->editingFinished();
    // The time is checked after this, so a missing display is reported before a bad date.
    std::optional<NimboRestScheduleRule> draft = visualDraft();
    if (!draft)
        return;
    NimboRestScheduleRule rule = *draft;
    rule.frequency = NimboRestScheduleRule::Repeat(std::clamp(m_frequency->currentIndex(), 0, 1));
    if (rule.frequency == NimboRestScheduleRule::Repeat::weekly) {
        const std::optional<int> minute = m_time->minuteOfDay();
        if (!minute) {
            showFeedback(L("请输入有效的时间（HH:mm）。"));
            return;
        }
        rule.minuteOfDay = *minute;
        // Only the fields of the chosen frequency are replaced; a weekly rule keeps its earlier
        // date, and a single one its earlier days and minute.
        rule.days = m_days->selectedDays();
        if (rule.days.isEmpty()) {
            showFeedback(L("请至少选择一个重复日期"));
            return;
        }
    } else {
        const std::optional<QDateTime> date = m_once->dateValue();
        if (!date) {
            showFeedback(L("请输入有效的日期和时间（YYYY/MM/DD HH:mm）。"));
            return;
        }
        // The start of the minute that contains it.
        const double seconds = Clock::referenceSeconds(*date);
        // Floors in local time, then shifts back. At an offset of 30 s, second 100 becomes 130,
        // floors to 120 and gives 90, where flooring without the offset would give 60.
        const double minuteStart = std::floor((seconds + double(date->offsetFromUtc())) / 60.0) * 60.0 - double(date->offsetFromUtc());
        // The start must lie strictly ahead: at 10:15:20 the minute 10:15 is refused and 10:16
        // accepted. Written as a negation, the test also refuses a NaN.
        if (!(minuteStart > Clock::referenceSeconds(now()))) {
            showFeedback(L("请选择未来的开始时间"));
            return;
        }
        rule.date = minuteStart;
    }
    if (onSave)
        onSave(rule);
    // The rule has been handed over by now. The panel is checked again after the callback, and
    // accepted directly when SettingsSheet::end reports false.
    if (m_panel && !SettingsSheet::end(m_panel, QDialog::Accepted))
        m_panel->accept();
}

// Ends the sheet without calling onSave, so the edits are dropped with the editor's own copy.
void NimboRestScheduleEditor::close()
{
    if (m_panel && !SettingsSheet::end(m_panel, QDialog::Rejected))
        m_panel->reject();
}
