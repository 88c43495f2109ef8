/*
 * Feeds pairs of before and after states to RestAnnouncer::announcement and compares each answer
 * with the exact sentence expected, an empty one meaning silence. The table runs in English, then
 * one pair runs in German.
 */
#include "main/restore/RestAnnouncer.h"

#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using State = RestAnnouncer::State;

// Without a countdown the rest is untimed, or, with over set, a timed one that has run out.
State resting(std::optional<int> secondsLeft = std::nullopt, bool over = false) { return {true, secondsLeft, over}; }

} // namespace

// What a screen reader is told as a rest goes from one state to the next:
// its start, an extension, the last minute, a timed rest over, its end; and
// nothing for the seconds ticking away in between.
TEST(RestAnnouncer, TellsTheChangesAPersonMustKnowAndNothingElse)
{
    // The resources directory and the language outlive this test, so both are set before the first
    // announcement and put back at the end.
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    UserDefaults &settings = UserDefaults::standard();
    settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const struct
    {
        // Minutes round up: 241 seconds are told as 5 minutes, 499 as 9. The last minute is told
        // on crossing 60, so 120 to 1 speaks and 60 to 59 does not. Reaching 0 is silent; the over
        // flag brings the next sentence.
        State before, now;
        const char *said;
    } cases[] = {
        {State{}, resting(300), "Rest started: 5 minutes left."},
        {State{}, resting(241), "Rest started: 5 minutes left."},
        {State{}, resting(), "Rest started."},
        {resting(300), resting(299), ""},
        {resting(61), resting(60), "One minute of rest left."},
        {resting(60), resting(59), ""},
        {resting(120), resting(1), "One minute of rest left."},
        {resting(1), resting(0), ""},
        {resting(200), resting(499), "Rest extended: 9 minutes left."},
        {resting(40), resting(340), "Rest extended: 6 minutes left."},
        {resting(1), resting(std::nullopt, true), "Short Rest Over"},
        {resting(std::nullopt, true), resting(std::nullopt, true), ""},
        {resting(std::nullopt, true), State{}, "Rest over: displays restored."},
        {resting(120), State{}, "Rest over: displays restored."},
        {resting(), State{}, "Rest over: displays restored."},
        {State{}, State{}, ""},
    };
    // In a failure message -1 marks a state without a countdown, distinct from 0 seconds left.
    for (const auto &c : cases)
        EXPECT_EQ(RestAnnouncer::announcement(c.before, c.now), QString::fromUtf8(c.said))
            << c.before.resting << "/" << c.before.secondsLeft.value_or(-1) << " -> " << c.now.resting << "/"
            << c.now.secondsLeft.value_or(-1);
    // The language changes between calls, and the next announcement must already follow it; 200 to
    // 30 skips past 60 without landing on it.
    settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("de"));
    EXPECT_EQ(RestAnnouncer::announcement(resting(200), resting(30)), QStringLiteral("Noch eine Minute Pause."));
    settings.remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}
