// The sound panel of the short-rest menu: which tab shows, what its buttons
// say and do, and how a failed playback is reported.
#include "main/rest/NimboRestSoundMenuView.h"
#include "main/shell/Localization.h"
#include "support/DarkPalette.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using State = NimboRestSoundMenuView::State;

// A state in which everything is permitted, with a different sound preferred on each tab. Tests
// take a copy and switch off or change what they are about.
State allowed()
{
    State s;
    s.allowsAmbient = s.allowsRestSelection = s.canPreview = s.canChooseRestDuration = s.canStartRest = true;
    s.preferredAmbient = QStringLiteral("gentleRain");
    s.preferredRest = QStringLiteral("creek");
    return s;
}

// Records what the view reports, in order, as "kind:value" strings. Comparing the whole log
// therefore also proves that nothing else was reported.
struct Calls
{
    QStringList log;
    // Playback and preview return whether they worked. Setting one of these to false makes the
    // view see a failure; they are read at each call, so they can change midway.
    bool playbackWorks = true;
    bool previewWorks = true;
    // The callbacks hold a pointer to this object, so it has to outlive the view and must not be
    // moved. Tests declare it before the view for that reason.
    NimboRestSoundMenuView::Callbacks callbacks()
    {
        NimboRestSoundMenuView::Callbacks c;
        c.onAmbientSelection = [this](const QString &s) { log << QStringLiteral("ambient:") + s; };
        c.onRestSelection = [this](const QString &s) { log << QStringLiteral("rest:") + s; };
        c.onPlayback = [this](const std::optional<QString> &s) {
            // No value is the view's request to stop, written to the log as "stop".
            log << QStringLiteral("play:") + s.value_or(QStringLiteral("stop"));
            return playbackWorks;
        };
        c.onPreview = [this] {
            log << QStringLiteral("preview");
            return previewWorks;
        };
        c.onVolume = [this](int v) { log << QStringLiteral("volume:%1").arg(v); };
        c.onDuration = [this](int m) { log << QStringLiteral("duration:%1").arg(m); };
        c.onRestDuration = [this](NimboRestDuration d) { log << QStringLiteral("rest-length:%1").arg(NimboRestDurations::minutes(d)); };
        c.onStartRest = [this] { log << QStringLiteral("start"); };
        c.onPurposeChange = [this](bool ambient) { log << QStringLiteral("tab:%1").arg(ambient ? "ambient" : "rest"); };
        return c;
    }
};

// The tab shown depends on the permissions first and on the last choice second. The second
// constructor argument stands for the choice remembered from before.
TEST(RestSoundMenuView, TabFollowsWhatIsAllowedAndTheLastChoice)
{
    Calls calls;
    State s = allowed();
    NimboRestSoundMenuView preferringRest(s, false, calls.callbacks());
    EXPECT_FALSE(preferringRest.showsAmbientTab());
    NimboRestSoundMenuView preferringAmbient(s, true, calls.callbacks());
    EXPECT_TRUE(preferringAmbient.showsAmbientTab());

    // Without ambient control the rest tab shows, whatever was preferred.
    s.allowsAmbient = false;
    preferringAmbient.update(s);
    EXPECT_FALSE(preferringAmbient.showsAmbientTab());
    EXPECT_FALSE(preferringAmbient.purposeSegment(0)->isEnabled());
    // A refused tab click changes nothing and reports nothing.
    preferringAmbient.purposeSegment(0)->setEnabled(true);
    // Qt ignores a click on a disabled button, so the segment was enabled by force. The click now
    // reaches the handler, which has to refuse it by itself.
    preferringAmbient.purposeSegment(0)->click();
    EXPECT_FALSE(preferringAmbient.showsAmbientTab());
    EXPECT_TRUE(calls.log.isEmpty());

    // Only ambient allowed: the ambient tab, even when rest was preferred.
    s = allowed();
    s.allowsRestSelection = false;
    preferringRest.update(s);
    EXPECT_TRUE(preferringRest.showsAmbientTab());

    // Choosing a tab is remembered and reported.
    s = allowed();
    preferringRest.update(s);
    // With both tabs allowed again the old preference returns: being forced to the ambient tab did
    // not count as a choice.
    EXPECT_FALSE(preferringRest.showsAmbientTab());
    preferringRest.purposeSegment(0)->click();
    EXPECT_TRUE(preferringRest.showsAmbientTab());
    preferringRest.update(s);
    // The same snapshot that showed the rest tab a moment ago now keeps the ambient one, because
    // the click replaced the preference.
    EXPECT_TRUE(preferringRest.showsAmbientTab());
    // A single entry, so the switches forced by update() above were not reported as choices.
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("tab:ambient")});
}

// The tabs share one row of buttons but number it differently. The rest tab has mute at 0 and
// random at 1; the ambient tab has no mute, so its entries sit one place earlier. Gentle rain is 4
// on the first and 3 on the second.
TEST(RestSoundMenuView, ChoicesListTheTabsSelectionsWithTheChosenOneMarked)
{
    Calls calls;
    NimboRestSoundMenuView view(allowed(), false, calls.callbacks());
    // The rest tab: mute, random and the five sounds.
    for (int i = 0; i < NimboRestSoundMenuView::kChoiceCount; ++i)
        EXPECT_FALSE(view.choice(i)->isHidden()) << i;
    EXPECT_EQ(view.choice(0)->text(), L("静音"));
    EXPECT_EQ(view.choice(1)->text(), L("小憩音景随机"));
    EXPECT_EQ(view.choice(3)->text(), L("溪流"));
    EXPECT_TRUE(view.choice(3)->isChecked());
    EXPECT_FALSE(view.checkmark(3)->isHidden());
    EXPECT_TRUE(view.checkmark(2)->isHidden());

    view.choice(4)->click();
    EXPECT_EQ(calls.log.last(), QStringLiteral("rest:gentleRain"));

    // The ambient tab: six entries, the seventh button and its mark hidden.
    view.purposeSegment(0)->click();
    EXPECT_TRUE(view.choice(6)->isHidden());
    EXPECT_TRUE(view.checkmark(6)->isHidden());
    EXPECT_EQ(view.choice(0)->text(), L("小憩音景随机"));
    EXPECT_TRUE(view.choice(3)->isChecked()); // gentleRain
    view.choice(1)->click();
    EXPECT_EQ(calls.log.last(), QStringLiteral("ambient:oceanWaves"));
}

// One button starts or stops, depending on whether the chosen entry is the one that plays.
TEST(RestSoundMenuView, AmbientActionStartsTheChosenSelectionOrStopsIt)
{
    Calls calls;
    State s = allowed();
    s.preferredAmbient = QStringLiteral("random");
    NimboRestSoundMenuView view(s, true, calls.callbacks());
    EXPECT_EQ(view.actionButton()->text(), L("随机播放"));
    EXPECT_EQ(view.actionButton()->width(), 288);
    EXPECT_TRUE(view.stopButton()->isHidden());
    view.actionButton()->click();
    EXPECT_EQ(calls.log.last(), QStringLiteral("play:random"));

    // The chosen selection plays: the action stops it, no separate stop button.
    s.ambient = NimboRestSound::fireplace;
    s.playingSelection = QStringLiteral("random");
    view.update(s);
    EXPECT_EQ(view.actionButton()->text(), L("停止环境音"));
    EXPECT_TRUE(view.stopButton()->isHidden());
    view.actionButton()->click();
    EXPECT_EQ(calls.log.last(), QStringLiteral("play:stop"));

    // Another entry chosen while a sound plays: start it on a narrower button, stop beside it.
    s.preferredAmbient = QStringLiteral("creek");
    view.update(s);
    EXPECT_EQ(view.actionButton()->text(), L("播放%@", L("溪流")));
    EXPECT_EQ(view.actionButton()->width(), 182);
    EXPECT_FALSE(view.stopButton()->isHidden());
    view.stopButton()->click();
    EXPECT_EQ(calls.log.last(), QStringLiteral("play:stop"));
    // The status names the sound that is heard, not the selection "random" and not the newly
    // chosen creek.
    EXPECT_EQ(view.status()->text(), L("正在播放%@", L("壁炉")));

    // An end time follows the playing title.
    QLocale::setDefault(QLocale(QLocale::German));
    s.ambientEndsAt = QDateTime(QDate(2026, 1, 2), QTime(21, 30));
    view.update(s);
    EXPECT_EQ(view.status()->text(), L("%@ · %@ 停止", L("正在播放%@", L("壁炉")), QStringLiteral("21:30")));
    QLocale::setDefault(QLocale::c());
}

// The failure is kept by the view and not by the state, so update() does not clear it. Choosing a
// tab or an entry does.
TEST(RestSoundMenuView, AFailedPlaybackStaysReportedUntilTheNextTabOrChoice)
{
    Calls calls;
    calls.playbackWorks = false;
    State s = allowed();
    NimboRestSoundMenuView view(s, true, calls.callbacks());
    EXPECT_TRUE(view.status()->isHidden());
    view.actionButton()->click();
    EXPECT_TRUE(view.playbackFailed());
    EXPECT_EQ(view.status()->text(), L("无法播放声音"));
    EXPECT_FALSE(view.status()->isHidden());
    // A fresh snapshot keeps the report; so does the other tab until chosen.
    view.update(s);
    EXPECT_EQ(view.status()->text(), L("无法播放声音"));
    view.purposeSegment(1)->click();
    EXPECT_FALSE(view.playbackFailed());
    EXPECT_EQ(view.status()->text(), L("下次小憩 · %@", L("溪流")));

    // A failed preview is reported on the rest tab too; a choice clears it.
    calls.previewWorks = false;
    view.actionButton()->click();
    EXPECT_EQ(view.status()->text(), L("无法播放声音"));
    view.choice(0)->click();
    EXPECT_FALSE(view.playbackFailed());
}

TEST(RestSoundMenuView, RestTabPreviewAndStartFollowTheState)
{
    Calls calls;
    State s = allowed();
    s.preferredRest = QStringLiteral("mute");
    NimboRestSoundMenuView view(s, false, calls.callbacks());
    EXPECT_EQ(view.actionButton()->text(), L("试听"));
    // Mute has nothing to listen to, so the preview cannot be started.
    EXPECT_FALSE(view.actionButton()->isEnabled());
    s.isPreviewing = true;
    view.update(s);
    EXPECT_EQ(view.actionButton()->text(), L("暂停"));
    // A preview already running can be paused even though the preferred entry is mute.
    EXPECT_TRUE(view.actionButton()->isEnabled());
    // Pins the exact place and size of the button on the rest tab, so a change of the layout has
    // to be carried over here.
    EXPECT_EQ(view.actionButton()->geometry(), QRect(202, 272, 98, 28));

    s.restDuration = NimboRestDuration::fifteen;
    view.update(s);
    EXPECT_TRUE(view.restDurationSegment(1)->isChecked());
    EXPECT_EQ(view.startRestButton()->text(), L("开始 %@ 小憩", L("%@ 分钟", QStringLiteral("15"))));
    view.restDurationSegment(2)->click();
    view.startRestButton()->click();
    // The segment at 2 stands for 25 minutes. Nothing was logged when update() set fifteen, so
    // only clicks are reported.
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("rest-length:25"), QStringLiteral("start")}));

    // No cover may go up: the rest rows hide.
    s.canChooseRestDuration = s.canStartRest = false;
    s.restIsActive = true;
    view.update(s);
    EXPECT_TRUE(view.startRestButton()->isHidden());
    EXPECT_TRUE(view.divider()->isHidden());
    // During a rest the status names the current sound, where otherwise it speaks of the next
    // rest.
    EXPECT_EQ(view.status()->text(), L("%@ · %@", L("小憩音景"), L("静音")));
}

// A volume or duration that matches no step is shown on a default position, while the stored value
// stays as it is.
TEST(RestSoundMenuView, UnlistedVolumeAndDurationFallBackOnTheControlsOnly)
{
    Calls calls;
    State s = allowed();
    s.volume = 60;
    s.duration = 45;
    QLocale::setDefault(QLocale::c());
    NimboRestSoundMenuView view(s, true, calls.callbacks());
    EXPECT_TRUE(view.durationSegment(1)->isChecked());
    // The slider holds the index of a step, not a percentage. 60 has no step of its own, so the
    // handle sits at 1 while the text beside it still tells the real value.
    EXPECT_EQ(view.volume()->value(), 1);
    EXPECT_EQ(view.volumeValue()->text(), QStringLiteral("60%"));
    // Moving the controls to their fallback must not be reported, or opening the panel would
    // overwrite the user's 60 and 45.
    EXPECT_TRUE(calls.log.isEmpty());
    view.volume()->setValue(3);
    view.durationSegment(3)->click();
    // Slider position 3 is reported as 75. The last duration is reported as 0, the value for
    // playing on without an end.
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("volume:75"), QStringLiteral("duration:0")}));
    EXPECT_EQ(view.durationSegment(3)->text(), L("持续"));
    EXPECT_EQ(view.durationSegment(0)->text(), QStringLiteral("15′"));
}

// In a dark palette the chosen duration reads as chosen: drawn far from the
// others, not in the style's barely darker pressed look.
TEST(RestSoundMenuView, TheChosenSegmentStandsOutInADarkPalette)
{
    // The palette has to outlast the view, so the view lives in an inner block and is gone before
    // the palette is put back.
    const DarkPaletteScope dark;
    {
        Calls calls;
        NimboRestSoundMenuView view(allowed(), true, calls.callbacks());
        view.durationSegment(1)->click();
        view.show();
        // Delivers the pending layout requests at once, so the segments have their final size
        // before their colours are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(view.durationSegment(1)->isChecked());
        const QColor chosen = faceColour(view.durationSegment(1));
        const QColor other = faceColour(view.durationSegment(0));
        EXPECT_GT(colourDistance(chosen, other), 90) << chosen.name().toStdString() << " " << other.name().toStdString();
    }
}

} // namespace

TEST(RestSoundMenuView, DurationTitlesFitTheirSegmentsInEnglishAndChinese)
{
    // The directory is global to the process, so it is kept here and set again after the loop.
    const QString resources = Localization::resourcesDirectory();
    // Without string tables the texts are their Chinese keys.
    for (const QString &tables : {resources, TestSupport::scratchDirectory()}) {
        // Has to come before the view is built, because its texts are looked up from these tables.
        Localization::setResourcesDirectory(tables);
        Calls calls;
        NimboRestSoundMenuView view(allowed(), true, calls.callbacks());
        view.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (int i = 0; i < NimboRestSounds::ambientDurations.size(); ++i) {
            QAbstractButton *segment = view.durationSegment(i);
            SCOPED_TRACE(segment->text().toStdString());
            QStyleOptionButton option;
            option.initFrom(segment);
            option.text = segment->text();
            // Asks the style how much room a push button of this size leaves for its text once
            // frame and padding are taken off. Comparing with the full width of the segment would
            // let clipped titles pass.
            const QRect text = segment->style()->subElementRect(QStyle::SE_PushButtonContents, &option, segment);
            EXPECT_LE(segment->fontMetrics().horizontalAdvance(segment->text()), text.width());
        }
        // The row stays clear of its label and inside the panel.
        const QWidget *row = view.durationSegment(0)->parentWidget();
        const QList<QLabel *> labels = view.findChildren<QLabel *>();
        // The label is found by its text, looked up in the same tables the view has just used.
        const auto label = std::find_if(labels.cbegin(), labels.cend(), [](QLabel *l) { return l->text() == L("播放时长"); });
        ASSERT_NE(label, labels.cend());
        // Measured to the end of the label's text, since the label widget may be wider than what
        // it shows.
        EXPECT_GE(row->x(), (*label)->x() + (*label)->fontMetrics().horizontalAdvance((*label)->text()));
        // QRect::right() is the last column inside the rectangle, x + width - 1, so a row that
        // ends flush with the panel gives kWidth - 1.
        EXPECT_LE(row->geometry().right(), NimboRestSoundMenuView::kWidth - 1);
    }
    Localization::setResourcesDirectory(resources);
}
