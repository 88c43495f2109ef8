/*
 * Asks a factory for a player twice with a module path that does not exist, expecting null both
 * times but a single warning, so the failed load is not reported again.
 */
#include "main/media/NimboWebPlayerLibrary.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(NimboWebPlayerLibrary, AModuleThatCannotBeLoadedMakesNoPlayerAndSaysSoOnce)
{
    TestSupport::ExpectWarning warning(QStringLiteral("online-video engine cannot be loaded"));
    const auto factory = NimboWebPlayerLibrary::factory(QStringLiteral("/nonexistent/nimbrella-web-player.so"));
    EXPECT_EQ(factory(false), nullptr);
    EXPECT_EQ(factory(true), nullptr);
    EXPECT_EQ(warning.matches(), 1);
}
