/*
 * Pins the exact text of a report line. Calls to add() chain on a temporary report, each giving
 * one name=value field in call order, and line() returns the finished text. Coordinates in frame
 * lists have the form that number() gives.
 */
#include "main/self-check/NimboPreviewReport.h"

#include <gtest/gtest.h>

TEST(PreviewReport, NumbersPrintInShortestFormWithAFractionalDigit)
{
    // A whole value still gets its ".0", so 1512 prints as 1512.0, while 1.0 / 3 gets the sixteen
    // digits needed to read back as the same double.
    const std::pair<double, const char *> cases[] = {
        {0, "0.0"}, {1512, "1512.0"}, {982.5, "982.5"}, {-12, "-12.0"}, {0.1, "0.1"}, {1920.25, "1920.25"},
        {1.0 / 3, "0.3333333333333333"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(NimboPreviewReport::number(value), QString::fromLatin1(text)) << value;
}

TEST(PreviewReport, LinesJoinFieldsWithOneBlankAndEndWithALineFeed)
{
    // The count is an int and prints as 2, without the fractional digit that number() would give
    // it.
    const QString line = NimboPreviewReport()
                             .add(QStringLiteral("screens"), 2)
                             .add(QStringLiteral("frosted"), true)
                             .add(QStringLiteral("black"), false)
                             .line();
    EXPECT_EQ(line, QStringLiteral("screens=2 frosted=true black=false\n"));
}

TEST(PreviewReport, FrameListsKeepTheirOrderAndShowEmptyListsAsBrackets)
{
    const QString line = NimboPreviewReport()
                             .add(QStringLiteral("framesBefore"), QList<QRectF>{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)})
                             .add(QStringLiteral("framesDuringBlack"), QList<QRectF>())
                             .add(QStringLiteral("framesAfter"), QList<QRectF>{QRectF(0.5, -3, 1512, 982.25)})
                             .line();
    // Each frame reads (x, y, width, height). Blanks also follow the commas inside a list, so a
    // line with frames can't be split into fields at its blanks.
    EXPECT_EQ(line, QStringLiteral("framesBefore=[(0.0, 0.0, 1920.0, 1080.0), (1920.0, 0.0, 1280.0, 1024.0)] "
                                   "framesDuringBlack=[] framesAfter=[(0.5, -3.0, 1512.0, 982.25)]\n"));
}
