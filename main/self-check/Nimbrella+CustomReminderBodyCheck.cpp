// Check: custom reminder bodies. Reminders drafted from selected text (title
// from the first line, at most 500 characters of body), a stored reminder
// without a body, the tools that create a reminder with a body and clear it,
// and the 500-character limit; then the reminder scheduling tools.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/self-check/NimboReminderFixtures.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QMimeData>
#include <QScopeGuard>

namespace {

// A stored override wins even when it is an empty string; the preset subtitle counts only when
// there is no override at all. A cleared body therefore reads as empty and does not fall back to
// the preset.
QString reminderBody(const HealthReminder &reminder)
{
    return reminder.storedSubtitleOverride.value_or(reminder.presetSubtitle());
}

// Loads the state from the defaults anew instead of asking the scheduler, so the checks see what
// was really written. No value means the reminder is not stored; an empty string means it is
// stored with an empty body.
std::optional<QString> storedBody(UserDefaults &defaults, const QUuid &id)
{
    const HealthReminderState state = HealthReminderState::load(defaults);
    const HealthReminder *found = state.reminder(id);
    return found ? std::optional(reminderBody(*found)) : std::nullopt;
}

} // namespace

bool Nimbrella::testCustomReminderBody()
{
    Clock &clock = m_platform.clock();
    auto current = [&clock] { return Clock::referenceSeconds(clock.now()); };
    // One emoji of four code points: one character.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x92\xBB");
    // 4 characters, a line break and 500 emoji make 505 characters, 5 over the limit. bodyA has 3
    // + 1 + 496 = 500 and just fits. Each emoji takes 7 UTF-16 units, so a limit counted with
    // QString::size() would cut both texts far too early.
    const QString longSelection = QStringLiteral("会议事项\n") + emoji.repeated(500);
    const QString blankSelection = QStringLiteral(" \n ");
    const QString bodyA = QStringLiteral("第一行\n") + emoji.repeated(496);

    // Drafts. The selection travels as plain text, as a copy would; nothing
    // reaches the system's clipboard.
    QMimeData selection;
    // A single line with spaces around it: the title comes out trimmed, and the body stays empty
    // instead of repeating the title.
    selection.setText(QStringLiteral("  核对数据  "));
    // The template and the draft share this one reading, so their dates can be compared exactly
    // while the clock moves on.
    double now = current();
    const HealthReminder template_ = HealthReminder::newCustomReminder(now);
    const auto shortDraft = HealthReminder::draftFromSelection(selection.hasText() ? selection.text() : QString(), now);
    if (!shortDraft || shortDraft->reminder.title != QStringLiteral("核对数据") || !reminderBody(shortDraft->reminder).isEmpty()
        || shortDraft->reminder.schedule != template_.schedule || shortDraft->reminder.date != template_.date
        || shortDraft->reminder.deliveryOverride() != template_.deliveryOverride() || shortDraft->bodyWasShortened)
        return false;
    // The title line stays part of the body and counts towards the limit: 4 + 1 + 495 emoji = 500,
    // so the last 5 emoji go and the draft reports the cut.
    const auto longDraft = HealthReminder::draftFromSelection(longSelection, current());
    if (!longDraft || longDraft->reminder.title != QStringLiteral("会议事项") || !longDraft->bodyWasShortened
        || reminderBody(longDraft->reminder) != QStringLiteral("会议事项\n") + emoji.repeated(495))
        return false;
    if (HealthReminder::draftFromSelection(blankSelection, current()))
        return false;

    // Stored reminders; the saved list takes away whatever the tools added.
    HealthReminderScheduler &engine = healthReminders();
    // Copied before any tool runs, since the guard below needs the list as it was.
    const QList<HealthReminder> savedReminders = engine.state().reminders;
    const bool wasRunning = automationRunning;
    // Set up before the flag changes and the tools run, so every later return restores both,
    // including the last one, whose scheduling checks finish before the guard fires.
    const auto restore = qScopeGuard([&] {
        engine.update(savedReminders);
        automationRunning = wasRunning;
    });
    automationRunning = true;
    now = current();
    const HealthReminder existing =
        NimboReminderFixtures::custom(QStringLiteral("Existing reminder"), HealthReminderSchedule::interval, now + 3600);
    // A round trip through JSON: the missing body must come back as empty text, not as a decoding
    // failure.
    const auto decoded = HealthReminder::fromJson(existing.toJson());
    if (!decoded || !decoded->presentationBody(true).isEmpty())
        return false;

    NimboAutomationFrontEnd &tools = automationFrontEnd();
    // Serves twice: sent as the idempotency key, then used as the id of the reminder that was
    // created.
    const QUuid key = QUuid::createUuid();
    const QString keyText = uuidText(key);
    const auto created = tools.performAutomation(
        QStringLiteral("create_reminder"),
        {{QStringLiteral("title"), QStringLiteral("项目资料")},
         {QStringLiteral("body"), bodyA},
         {QStringLiteral("at"), Clock::fromReferenceSeconds(now + 3600).toUTC().toString(Qt::ISODate)},
         {QStringLiteral("idempotency_key"), keyText}});
    // A missing key gives an undefined value here, which the isString() test below turns into a
    // failure.
    const QJsonValue createdBody = created.result().value(QStringLiteral("reminder")).toObject().value(QStringLiteral("body"));
    if (!created.isSuccess() || !created.result().value(QStringLiteral("reminder")).isObject() || !createdBody.isString()
        || createdBody.toString() != bodyA)
        return false;
    // A reminder that was not stored gives no value, which also differs from bodyA.
    if (storedBody(defaults, key) != bodyA)
        return false;
    // Cleared with blanks and a line break, not with an empty string: text of white space alone
    // has to count as no body.
    const auto cleared = tools.performAutomation(QStringLiteral("set_custom_reminder_body"),
                                                 {{QStringLiteral("reminder_id"), keyText}, {QStringLiteral("body"), blankSelection}});
    const QJsonValue clearedBody = cleared.result().value(QStringLiteral("body"));
    if (!cleared.isSuccess() || !clearedBody.isString() || !clearedBody.toString().isEmpty())
        return false;
    // Compares with an empty string, not with "no value": the reminder must still be there after
    // its body is cleared.
    if (storedBody(defaults, key) != QString())
        return false;
    // One character more makes 501, which must be refused and not cut as a draft would be. The
    // copy never reaches the scheduler.
    HealthReminder tooLong = existing;
    if (tooLong.setCustomBody(bodyA + QStringLiteral("字")))
        return false;
    return testAutomationReminderScheduling();
}
