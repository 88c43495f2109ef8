// With "zh-Hans" chosen, the cover speaks Chinese, and the fonts it draws
// with have the glyphs (the program installs a CJK font with it).
#include "main/shell/Localization.h"
#include "main/styles/views/NimboArtworkPainter.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The resource directory and the stored language are shared by the whole process, so both are set
// before the test body builds a view and undone after it. The strings are read from the source
// tree.
struct ChineseCover : ::testing::Test
{
    FakeClock clock{QDateTime(QDate(2026, 1, 7), QTime(9, 30))};
    QString previousResources;
    void SetUp() override
    {
        previousResources = Localization::resourcesDirectory();
        Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
    }
    void TearDown() override
    {
        UserDefaults::standard().remove(QStringLiteral("appLanguage"));
        Localization::setResourcesDirectory(previousResources);
    }
};

// Characters the font (or Qt's fallback for it) has no glyph for shape to
// glyph 0, drawn as a box.
QStringList missingGlyphs(const QString &text, const QFont &font)
{
    // Shaping happens while a line is laid out: glyphRuns() has nothing to return until
    // createLine() has run between beginLayout() and endLayout().
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // One entry for each missing glyph, so a family can be listed several times and the size
    // counts glyphs, not fonts.
    QStringList missing;
    for (const QGlyphRun &run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                missing << run.rawFont().familyName();
    return missing;
}

} // namespace

TEST_F(ChineseCover, DateAndDefaultTextInChineseWithRealGlyphs)
{
    NimboClockConfiguration clockConfiguration;
    clockConfiguration.enabled = true;
    NimboClockStyleOptions options;
    options.showsDate = true;
    clockConfiguration.styleOptions[NimboClockStyle::digital] = options;
    NimboClockView clockView(clockConfiguration, false, 0, std::nullopt, clock);
    const QString date = clockView.reading()->date;
    // 7 January 2026 is a Wednesday. Looking for the month and weekday characters alone leaves the
    // order and spacing of the date free.
    EXPECT_TRUE(date.contains(QStringLiteral("月")) && date.contains(QStringLiteral("周"))) << date.toStdString();

    NimboTextConfiguration textConfiguration;
    textConfiguration.enabled = true;
    const QString text = textConfiguration.text();
    EXPECT_EQ(text, QStringLiteral("该让眼睛休息一下了"));

    // Another weight may resolve to another font face with other glyphs, so both texts are shaped
    // in all three.
    for (QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Light}) {
        const QFont font = NimboArtworkPainter::systemFont(16, weight);
        for (const QString &shown : {date, text}) {
            const QStringList missing = missingGlyphs(shown, font);
            // first() needs a non-empty list. The streamed message is evaluated on failure, when
            // the list has an entry.
            EXPECT_TRUE(missing.isEmpty()) << shown.toStdString() << " in weight " << weight << ": " << missing.size()
                                           << " characters without a glyph in " << missing.first().toStdString();
        }
    }
}
