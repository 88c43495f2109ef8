/*
 * Checks which display modes are offered beside the current one, and in what order, by comparing
 * their printed names and then the ids of two entries.
 */
#include "main/displays/NimboDisplayResolution.h"

#include <gtest/gtest.h>

namespace {

DisplayMode mode(int w, int h, double hz, int pixelWidth = 0, bool usable = true)
{
    // A fresh id for each mode lets the test tell apart two modes of equal size.
    static quint32 id = 0;
    return DisplayMode{++id, w, h, pixelWidth ? pixelWidth : w, pixelWidth ? pixelWidth * h / w : h, hz, usable};
}

QStringList names(const QList<DisplayMode> &modes)
{
    QStringList list;
    for (const DisplayMode &m : modes)
        list << NimboDisplayResolution::name(m);
    return list;
}

} // namespace

TEST(DisplayResolution, OffersModesOfTheSameRateOnePerSizeWidestFirst)
{
    const DisplayMode current = mode(1920, 1080, 60);
    const DisplayMode lowDensity = mode(1440, 900, 60);
    const DisplayMode highDensity = mode(1440, 900, 59.94, 2880);
    // 59.94 Hz counts as 60. The 50 Hz, 30 Hz, unusable and NaN-rate entries drop out, and the two
    // 1440 by 900 modes merge, so ten modes give five choices.
    const QList<DisplayMode> all{mode(1280, 800, 60),  mode(2560, 1440, 59.94), lowDensity, highDensity,
                                 mode(1920, 1200, 60), mode(1920, 1080, 60, 3840), mode(1600, 900, 50),
                                 mode(1024, 768, 30),  mode(800, 600, 60, 0, false), mode(1680, 1050, qQNaN())};
    const QList<DisplayMode> choices = NimboDisplayResolution::choices(current, all);
    EXPECT_EQ(names(choices), (QStringList{QString::fromUtf8("2560 \u00D7 1440"), QString::fromUtf8("1920 \u00D7 1200"),
                                           QString::fromUtf8("1920 \u00D7 1080"), QString::fromUtf8("1440 \u00D7 900"),
                                           QString::fromUtf8("1280 \u00D7 800")}));
    // The denser of two equal sizes wins; the current mode is never replaced.
    EXPECT_EQ(choices[3].id, highDensity.id);
    // The list holds a denser 1920 by 1080 mode but not the current one, which must still fill
    // that place.
    EXPECT_EQ(choices[2].id, current.id);
}
