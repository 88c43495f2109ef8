// Scenario: operation-mode automation. Idle mode set and switched off
// through automation, the quiet-period measure over every kind of input, the
// rule editor's mode pop-up, the style fallback of saved workplaces, a rule
// bound to a workplace as automation lists it, the settings' rule list, and
// a missed run in the history.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/modes/NimboIdleModePreferences.h"
#include "main/modes/NimboModeRulesView.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QLabel>

namespace {

// The first row of `list` whose `key` is the string `id`.
std::optional<QJsonObject> rowWith(const QJsonValue &list, const QString &key, const QString &id)
{
    // A value that is no array reads as an empty one, so a missing list gives the same empty
    // result as a list without the ID. Rows that are not objects are passed over.
    for (const QJsonValue &row : list.toArray())
        if (row.isObject() && row.toObject().value(key) == QJsonValue(id))
            return row.toObject();
    return std::nullopt;
}

std::optional<QDateTime> isoDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // Text that is not a valid ISO date parses to an invalid QDateTime; it is turned into an empty
    // optional so that callers have one test for missing and malformed values.
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// A workplace's styles are all there when its default style, if any, and
// every assigned style are among `styles`.
bool hasAllStyles(const NimboWorkplace &workplace, const QSet<QUuid> &styles)
{
    if (workplace.defaultStyleID && !styles.contains(*workplace.defaultStyleID))
        return false;
    // Iteration yields the values, that is the style IDs, not the display IDs they are assigned
    // to. A workplace without assignments passes this part.
    return std::all_of(workplace.assignments.cbegin(), workplace.assignments.cend(),
                       [&styles](const QUuid &style) { return styles.contains(style); });
}

} // namespace

// Sections run in order inside `run`, and the first failure ends it. Sections 6 and 7 reuse the
// rule and workplace that section 5 stores.
bool Nimbrella::testModeRuleAutomation(const NimboRestScene &scene)
{
    auto tool = [this](const QString &name, const QJsonObject &arguments) {
        return NimboPreviewStop::tool(*this, name, arguments);
    };
    // Frame 1, 2. Block A puts idle mode back on every exit; block B (once
    // registered) takes the fixture rule, workplace and history away first.
    const NimboIdleModePreferences saved = idleModePreferences();
    std::function<void()> blockB;
    auto blockA = [&] {
        if (blockB)
            blockB();
        // The preferences live both in memory and in the defaults, so both are put back before
        // refreshIdleMode acts on them.
        m_idleModePreferences = saved;
        if (const QByteArray data = saved.encode(); !data.isEmpty())
            defaults.setValue(NimboIdleModePreferences::storageKey, data);
        refreshIdleMode(true);
    };
    const QString sceneID = NimboModeJson::uuidString(scene.id);

    auto run = [&]() -> bool {
        // Section 1: idle mode through automation.
        const NimboAutomationResult on = tool(QStringLiteral("set_idle_mode"),
            {{QStringLiteral("enabled"), true}, {QStringLiteral("minutes"), 5}, {QStringLiteral("target_mode_id"), sceneID}});
        // Switching idle mode on must not enter the target mode at once: `active` is expected to
        // be false right after the call.
        if (!on.isSuccess() || on.result().value(QStringLiteral("active")) != QJsonValue(false))
            return false;
        // Loaded afresh from the defaults, so the target must have been stored and not merely kept
        // in memory.
        if (NimboIdleModePreferences::load(defaults).targetID != scene.id)
            return false;
        const NimboAutomationResult off = tool(QStringLiteral("set_idle_mode"), {{QStringLiteral("enabled"), false}});
        // Only `enabled` is passed to switch off. Apart from the reported value, the timer itself
        // must be gone.
        if (!off.isSuccess() || off.result().value(QStringLiteral("enabled")) != QJsonValue(false) || m_idleModeTimer)
            return false;

        // Section 2: every kind of input counts towards the quiet period.
        using Input = NimboModeRule::InputEvent;
        // With every input 15.0 seconds ago, the quiet period must come to at least 15.
        if (NimboModeRule::quietSeconds([](Input) { return 15.0; }) < 15.0)
            return false;
        const Input expected[] = {Input::keyDown,        Input::keyUp,          Input::flagsChanged,  Input::mouseMoved,
                                  Input::scrollWheel,    Input::leftMouseDown,  Input::leftMouseUp,   Input::leftMouseDragged,
                                  Input::rightMouseDown, Input::rightMouseUp,   Input::rightMouseDragged,
                                  Input::otherMouseDown, Input::otherMouseUp,   Input::otherMouseDragged};
        // One kind of input at a time is 14.9 seconds old and all others 15.0, so the result must
        // drop below 15. If quietSeconds left out, say, scrollWheel, it would still give 15.0 for
        // that round and fail.
        for (Input recent : expected)
            if (NimboModeRule::quietSeconds([recent](Input type) { return type == recent ? 14.9 : 15.0; }) >= 15.0)
                return false;

        // Section 3: the rule editor's mode pop-up.
        QComboBox popUp;
        // Two modes share the title Focus. The pop-up must keep them apart, so four different
        // titles are expected from three different names, with the second Focus selected by its
        // ID.
        NimboModeRulesView::updateChoices(&popUp,
                                          {{QStringLiteral("daily"), QStringLiteral("Daily"), std::nullopt},
                                           {QStringLiteral("first"), QStringLiteral("Focus"), std::nullopt},
                                           {QStringLiteral("second"), QStringLiteral("Focus"), std::nullopt},
                                           {QStringLiteral("away"), QStringLiteral("Away"), std::nullopt}},
                                          QStringLiteral("second"));
        QStringList ids;
        QSet<QString> titles;
        // Only entries whose data is a string count as modes, but every title is collected, so the
        // count of four covers all entries.
        for (int i = 0; i < popUp.count(); ++i) {
            if (popUp.itemData(i).typeId() == QMetaType::QString)
                ids << popUp.itemData(i).toString();
            titles.insert(popUp.itemText(i));
        }
        if (ids != QStringList{QStringLiteral("daily"), QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("away")}
            || titles.size() != 4 || popUp.currentData() != QVariant(QStringLiteral("second")))
            return false;
        // Index 3 is the last choice, Away; selecting it must change the current ID, which is what
        // identifies the mode.
        popUp.setCurrentIndex(3);
        if (popUp.currentData() != QVariant(QStringLiteral("away")))
            return false;

        // Section 4: a workplace's style fallback.
        const QUuid u1 = QUuid::createUuid(), u2 = QUuid::createUuid();
        NimboWorkplace fallback;
        fallback.id = QUuid::createUuid();
        fallback.name = QStringLiteral("QA fallback");
        fallback.displayIDs = {QStringLiteral("first"), QStringLiteral("second")};
        fallback.defaultStyleID = u2;
        fallback.assignments = {{QStringLiteral("first"), u2}, {QStringLiteral("second"), u1}};
        // With only u1 at hand, the first display gets nothing, because its own style and the
        // default are both u2. The second keeps u1, its assigned style. Having u1 and u2 makes the
        // workplace complete.
        if (hasAllStyles(fallback, {u1}) || !hasAllStyles(fallback, {u1, u2})
            || fallback.availableAssignment(QStringLiteral("first"), {u1})
            || fallback.availableAssignment(QStringLiteral("second"), {u1}) != u1)
            return false;

        // Section 5: a rule bound to a workplace whose displays are not here.
        NimboWorkplace office;
        office.id = QUuid::createUuid();
        office.name = QStringLiteral("QA office");
        // A newly made ID matches no connected display, so the workplace cannot be the current one
        // and the rule has a definite reason to be skipped.
        office.displayIDs = {NimboModeJson::uuidString(QUuid::createUuid())};
        const NimboWorkplace stored = workplaceStore().save(office);
        NimboModeRule rule;
        rule.id = QUuid::createUuid();
        rule.target = sceneID;
        rule.weekdays = {2};
        rule.minute = 720;
        rule.behavior = NimboModeRule::Behavior::automatic;
        rule.workplaceID = stored.id;
        // Registered before the rule is saved, so that a failed save still removes the workplace.
        // The IDs are captured by value because `rule` and `stored` are locals of `run` and no
        // longer exist when blockA calls this.
        blockB = [this, ruleID = rule.id, storedID = stored.id] {
            NimboWorkplaceStore &store = workplaceStore();
            store.removeRule(ruleID);
            store.removeProfile(storedID);
            store.clearExecutionHistory();
            defaults.remove(NimboWorkplaceStore::kHistoryKey);
        };
        if (!workplaceStore().save(rule))
            return false;
        const NimboAutomationResult listed = tool(QStringLiteral("list_mode_rules"), {});
        if (!listed.isSuccess())
            return false;
        const std::optional<QJsonObject> row =
            rowWith(listed.result().value(QStringLiteral("rules")), QStringLiteral("id"), NimboModeJson::uuidString(rule.id));
        // The rule sets no idle time of its own, so the 15 seconds expected here must come from a
        // default.
        if (!row || row->value(QStringLiteral("target_name")) != QJsonValue(scene.name)
            || row->value(QStringLiteral("workplace_name")) != QJsonValue(stored.name)
            || !row->value(QStringLiteral("minimum_idle_seconds")).isDouble()
            || row->value(QStringLiteral("minimum_idle_seconds")).toDouble() != 15)
            return false;
        // The next date is compared with the list's own `checked_at`, so both come from one answer
        // and no time passes between them. A next run equal to that moment is not accepted.
        const std::optional<QDateTime> next = isoDate(row->value(QStringLiteral("next_scheduled_at")));
        const std::optional<QDateTime> checked = isoDate(listed.result().value(QStringLiteral("checked_at")));
        if (!next || !checked || *next <= *checked
            || row->value(QStringLiteral("current_skip_reason")) != QJsonValue(QStringLiteral("differentWorkplace")))
            return false;

        // Section 6: the settings' rule list, sorted by time of day.
        NimboModeRule at18, at930;
        at18.id = QUuid::createUuid();
        at18.target = QStringLiteral("daily");
        at18.weekdays = {2};
        at18.minute = 1080;
        // Copied first and then given its own ID and time, so the two rules differ only in these.
        at930 = at18;
        at930.id = QUuid::createUuid();
        at930.minute = 570;
        NimboModeRulesView view(m_platform.clock());
        // The rules go in as 18:00, 12:00 and 09:30, from minutes 1080, 720 and 570, and must come
        // out in rising order. The only mode offered is daily, so the 12:00 rule's target is
        // unknown to the view.
        view.sync({at18, rule, at930}, {{QStringLiteral("daily"), L("日常模式"), std::nullopt}}, {stored}, true);
        QStringList texts, times;
        // findChildren walks the widget tree in child order, so picking the three times out of all
        // labels keeps the order of the rows.
        for (const QLabel *label : view.findChildren<QLabel *>())
            texts << label->text();
        for (const QString &text : std::as_const(texts))
            if (text == QLatin1String("09:30") || text == QLatin1String("12:00") || text == QLatin1String("18:00"))
                times << text;
        const QList<QAbstractButton *> buttons = view.findChildren<QAbstractButton *>();
        auto button = [&buttons](const QString &title, bool enabled) {
            // One matching button is enough. The other two rules have a known target, so a
            // disabled preview is looked for somewhere in the list, not in every row.
            return std::any_of(buttons.cbegin(), buttons.cend(), [&](const QAbstractButton *b) {
                return b->text() == title && b->isEnabled() == enabled;
            });
        };
        if (times != QStringList{QStringLiteral("09:30"), QStringLiteral("12:00"), QStringLiteral("18:00")}
            || !texts.contains(L("找不到目标模式")) || !texts.contains(L("请在「编辑…」中重新选择模式。"))
            || !button(L("编辑…"), true) || !button(L("预览"), false))
            return false;

        // Section 7: a missed run in the history.
        runModeRule(rule, Clock::referenceSeconds(m_platform.clock().now()) - 60, true);
        // The run above was due 60 seconds ago. The rule's workplace does not match either, yet
        // the history must name the missed time as the reason.
        const NimboAutomationResult history = tool(QStringLiteral("list_mode_rule_history"), {});
        if (!history.isSuccess())
            return false;
        const std::optional<QJsonObject> record = rowWith(history.result().value(QStringLiteral("records")),
                                                          QStringLiteral("rule_id"), NimboModeJson::uuidString(rule.id));
        // Checks the fixed reason code and the localized sentence separately, since a client may
        // rely on the code while the user reads the text.
        return record && record->value(QStringLiteral("reason")) == QJsonValue(QStringLiteral("missedTime"))
            && record->value(QStringLiteral("reason_description")) == QJsonValue(L("已错过设定时间"));
    };
    const bool passed = run();
    // Called after `run` whatever it returned, so the early returns above need no clean-up of
    // their own.
    blockA();
    return passed;
}
