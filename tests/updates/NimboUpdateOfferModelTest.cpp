#include "main/updates/NimboUpdateOfferModel.h"

#include <gtest/gtest.h>

namespace {

using Block = NimboUpdateOfferModel::Block;
using Kind = Block::Kind;

struct Expected
{
    Kind kind;
    const char *text;
};

void expectBlocks(const QList<Block> &blocks, const std::vector<Expected> &expected, const char *source)
{
    ASSERT_EQ(size_t(blocks.size()), expected.size()) << source;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(blocks[qsizetype(i)].kind, expected[i].kind) << source << " block " << i;
        EXPECT_EQ(blocks[qsizetype(i)].text, QString::fromUtf8(expected[i].text)) << source << " block " << i;
    }
}

} // namespace

TEST(UpdateReleaseNotes, MarkdownLinesBecomeHeadingsBulletsAndParagraphs)
{
    const struct {
        const char *source;
        std::vector<Expected> blocks;
    } cases[] = {
        {"## Fixes", {{Kind::heading, "Fixes"}}},
        {"##Fixes", {{Kind::paragraph, "##Fixes"}}},
        {"####### Fixes", {{Kind::paragraph, "####### Fixes"}}},
        {"   - Faster covers", {{Kind::bullet, "Faster covers"}}},
        {"+ Plus", {{Kind::bullet, "Plus"}}},
        {"-Faster", {{Kind::paragraph, "-Faster"}}},
        {"*New* covers", {{Kind::paragraph, "New covers"}}},
        // Block syntax beyond headings and bullets stays as written.
        {"1. First", {{Kind::paragraph, "1. First"}}},
        {"> quoted", {{Kind::paragraph, "> quoted"}}},
        {"---", {{Kind::paragraph, "---"}}},
        {"- - nested", {{Kind::bullet, "- nested"}}},
        {"# # twice", {{Kind::heading, "# twice"}}},
        {"a\r\nb\r\n\r\nc", {{Kind::paragraph, "a"}, {Kind::paragraph, "b"}, {Kind::paragraph, "c"}}},
        {"a\u2028b\u0085c\u2029 \t \vd", {{Kind::paragraph, "a"}, {Kind::paragraph, "b"}, {Kind::paragraph, "c"},
                                           {Kind::paragraph, "d"}}},
        {" \n\t\n", {}},
    };
    for (const auto &c : cases)
        expectBlocks(NimboUpdateOfferModel::parse(QString::fromUtf8(c.source), true), c.blocks, c.source);
}

TEST(UpdateReleaseNotes, InlineMarkupIsRenderedAndEverythingElseEscaped)
{
    const QList<Block> blocks = NimboUpdateOfferModel::parse(
        QStringLiteral("*New* **bold** `code` [site](https://example.org/a?b=1&c=2)\n<b>not html</b> & <script>"),
        true);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].kind, Kind::paragraph);
    EXPECT_TRUE(blocks[0].content.startsWith(QStringLiteral("<i>New</i>"))) << blocks[0].content.toStdString();
    EXPECT_TRUE(blocks[0].content.contains(QStringLiteral("<b>bold</b>")));
    EXPECT_TRUE(blocks[0].content.contains(QStringLiteral("<code>code</code>")));
    EXPECT_TRUE(blocks[0].content.contains(QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">site</a>")));
    // Raw HTML in notes is text, never markup.
    EXPECT_FALSE(blocks[1].content.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(blocks[1].content.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(blocks[1].text.contains(QStringLiteral("not html")));
    // A bullet keeps the spaces after its marker.
    const QList<Block> bullet = NimboUpdateOfferModel::parse(QStringLiteral("-     spaced"), true);
    ASSERT_EQ(bullet.size(), 1);
    EXPECT_EQ(bullet[0].kind, Kind::bullet);
    EXPECT_EQ(bullet[0].marker, QStringLiteral("•"));
    EXPECT_TRUE(bullet[0].text.endsWith(QStringLiteral("spaced")));
    EXPECT_EQ(bullet[0].text.size(), 10);
}

TEST(UpdateReleaseNotes, PlainTextKeepsEveryLineAsWritten)
{
    const QList<Block> blocks = NimboUpdateOfferModel::parse(QStringLiteral("## Fixes\n- one\n*two* <i>"), false);
    ASSERT_EQ(blocks.size(), 3);
    for (const Block &block : blocks)
        EXPECT_EQ(block.kind, Kind::paragraph);
    EXPECT_EQ(blocks[0].text, QStringLiteral("## Fixes"));
    EXPECT_EQ(blocks[1].text, QStringLiteral("- one"));
    EXPECT_EQ(blocks[2].content, QStringLiteral("*two* &lt;i&gt;"));
}

TEST(UpdateReleaseNotes, OnlyTheFirst32768CharactersCount)
{
    EXPECT_TRUE(NimboUpdateOfferModel::parse(std::nullopt, true).isEmpty());
    const QString text = QString(32760, QLatin1Char('a')) + QLatin1Char('\n') + QString(7239, QLatin1Char('b'));
    const QList<Block> blocks = NimboUpdateOfferModel::parse(text, false);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[1].text, QString(7, QLatin1Char('b')));
}
