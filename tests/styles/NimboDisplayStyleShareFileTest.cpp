/*
 * Checks the two serialised forms of a display style: a share form, which drops the id, the custom
 * text and user media, and a profile form, which keeps id and text but also drops user media.
 * Documents come from a real style through shareData or configurationData, from the fixture's file
 * helper, or from bytes put together by hand. Each is decoded, and the test compares the resulting
 * style or the kind of FormError. The path of the bundled picture is static state, so the fixture
 * sets it before a test and clears it afterwards.
 */
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Kind = NimboDisplayStyle::FormError::Kind;

class ShareFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stars = TestSupport::scratchDirectory() + "/stars.jpg";
        QFile f(m_stars);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpg");
        f.close();
        NimboMediaAsset::setBundledImagePathForTesting(m_stars);
    }
    void TearDown() override { NimboMediaAsset::setBundledImagePathForTesting(QString()); }

    // Touches background, appearance, text, clock and layout, so that a whole-object comparison
    // notices when one of these parts gets lost on the way.
    static NimboDisplayStyle richStyle()
    {
        NimboDisplayStyle s(QStringLiteral("Evening"));
        s.background = NimboStyle::ribbed;
        s.appearance.ribbedWidth = 22;
        s.text.enabled = true;
        s.text.setText(QStringLiteral("Private note"));
        s.text.color = {0.2, 0.4, 0.6};
        s.text.size = 80;
        s.text.effect = NimboTextEffect::fadeIn;
        s.clock.enabled = true;
        s.showsEvents = false;
        s.agendaCustomPosition = QPointF(0.2, 0.3);
        // Must start as true: the share form has to clear this flag and the profile form has to
        // keep it, and neither would show from false.
        s.usesLegacyRandomBackground = true;
        return s;
    }

    // Only a reference with a fresh id; no clip.mp4 is written to disk.
    static NimboMediaAsset importedVideo()
    {
        return {QUuid::createUuid(), "clip.mp4", NimboMediaAsset::Kind::video, "mp4", std::nullopt, std::nullopt,
                std::nullopt};
    }

    // The version is a QVariant so that a test can store an integer, a boolean, a string or a real
    // number under that key.
    static QByteArray file(const QVariant &version, const QVariantMap &style, const QString &kind = "NimbrellaStyle")
    {
        return PropertyList::encode(QVariantMap{{"kind", kind}, {"version", version}, {"style", style}},
                                    PropertyList::Format::Xml);
    }

    // Presets the error to system, so a caller that then sees invalidFile or fileTooLarge knows
    // the decoder wrote it. After a successful decode the kind carries no meaning.
    static std::optional<NimboDisplayStyle> decode(const QByteArray &data, Kind *kind = nullptr)
    {
        NimboDisplayStyle::FormError error;
        error.kind = Kind::system;
        error.detail = "untouched";
        const auto style = NimboDisplayStyle::decodeShareData(data, &error);
        if (kind)
            *kind = error.kind;
        return style;
    }

    QString m_stars;
};

TEST_F(ShareFile, CarriesTheLookWithoutIdentityOrCustomText)
{
    const NimboDisplayStyle original = richStyle();
    NimboDisplayStyle::FormError error;
    const QByteArray data = original.shareData(&error);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_TRUE(data.startsWith("<?xml"));

    // Decoded twice because the id has to be new on each import; comparing with the original alone
    // would let a constant id pass.
    const auto first = NimboDisplayStyle::decodeShareData(data);
    const auto second = NimboDisplayStyle::decodeShareData(data);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, original.id);
    EXPECT_NE(first->id, second->id);
    EXPECT_FALSE(first->text.customText);
    EXPECT_FALSE(first->usesLegacyRandomBackground);

    // The id is random, so it is copied from the result. With the two cleared fields adjusted as
    // well, the equality covers all that remains.
    NimboDisplayStyle expected = original;
    expected.id = first->id;
    expected.text.customText.reset();
    expected.usesLegacyRandomBackground = false;
    EXPECT_EQ(*first, expected);
}

TEST_F(ShareFile, UserMediaStaysBehindAndTheBuiltInPictureTravels)
{
    NimboDisplayStyle imported(QStringLiteral("Clip"));
    imported.background = NimboStyle::media;
    imported.appearance.mediaAsset = importedVideo();
    // Without its asset a media background has nothing to show, so decoding yields solid instead
    // of media with an empty asset.
    const auto back = NimboDisplayStyle::decodeShareData(imported.shareData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->background, NimboStyle::solid);
    EXPECT_FALSE(back->appearance.mediaAsset);

    NimboDisplayStyle builtIn(QStringLiteral("Stars"));
    builtIn.background = NimboStyle::media;
    builtIn.appearance.mediaAsset = NimboMediaAsset::rockyMountainStars();
    const auto stars = NimboDisplayStyle::decodeShareData(builtIn.shareData());
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->background, NimboStyle::media);
    EXPECT_EQ(stars->appearance.mediaAsset, NimboMediaAsset::rockyMountainStars());
}

TEST_F(ShareFile, ForeignFileCannotSmuggleInAMediaReference)
{
    NimboAppearance appearance;
    appearance.mediaAsset = importedVideo();
    // Header, name and background are valid, so the style is accepted and only the video reference
    // is dropped. The malformed id does no harm here because the share form does not use it,
    // whereas fromSaved rejects a style for it.
    const auto style = decode(file(qint64(1), {{"name", "Trojan"}, {"background", "media"},
                                               {"appearance", appearance.saved()}, {"id", "not even a uuid"}}));
    ASSERT_TRUE(style);
    EXPECT_FALSE(style->appearance.mediaAsset);
    EXPECT_EQ(style->background, NimboStyle::solid);
}

TEST_F(ShareFile, SizeLimitHoldsAtExactly65536Bytes)
{
    const QByteArray base = richStyle().shareData();
    // Blanks go in front of the closing tag, so the XML stays well formed and only its length
    // changes. A base of 2000 bytes padded to 65536 gets 63536 blanks; size must not be below
    // base.size().
    auto padded = [&](qsizetype size) {
        QByteArray data = base;
        const qsizetype at = data.lastIndexOf("</plist>");
        data.insert(at, QByteArray(size - base.size(), ' '));
        return data;
    };
    EXPECT_TRUE(decode(padded(65536)));
    Kind kind;
    EXPECT_FALSE(decode(padded(65537), &kind));
    EXPECT_EQ(kind, Kind::fileTooLarge);

    const QString path = TestSupport::scratchDirectory() + "/big.nimbrellastyle";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(padded(65537));
    // Brings the file to 65537 + 1048576 = 1114113 bytes, far past the limit instead of one byte
    // over.
    f.write(QByteArray(1 << 20, ' '));
    f.close();
    NimboDisplayStyle::FormError error;
    EXPECT_FALSE(NimboDisplayStyle::readShareFile(QUrl::fromLocalFile(path), &error));
    EXPECT_EQ(error.kind, Kind::fileTooLarge);
    EXPECT_EQ(error.localizedDescription(), L("样式文件过大。"));
}

TEST_F(ShareFile, WritingAStyleTooLargeToShareFails)
{
    NimboDisplayStyle huge(QStringLiteral("Huge"));
    // At one byte per letter the font name alone exceeds 65536 bytes. The writer has to fail with
    // an empty result and not produce a file that the reader would refuse.
    huge.text.fontFamily = QString(70000, QLatin1Char('f'));
    NimboDisplayStyle::FormError error;
    EXPECT_TRUE(huge.shareData(&error).isEmpty());
    EXPECT_EQ(error.kind, Kind::fileTooLarge);
}

TEST_F(ShareFile, HeaderChecksComeBeforeTheVersion)
{
    const QVariantMap style{{"name", "Plain"}, {"background", "frosted"}};
    // An empty expected value means the style is accepted. Version 2 gives unsupportedVersion only
    // if the rest is sound: with the name missing, the same version gives invalidFile. A real 1.0
    // counts as version 1, but true and "1" do not. chopped(40) cuts off the closing tags, and the
    // bytes that begin with a zero need their explicit length of 11, or the array would end up
    // empty.
    const struct { QByteArray data; std::optional<Kind> expected; } cases[] = {
        {file(qint64(2), style), Kind::unsupportedVersion},
        {file(true, style), Kind::invalidFile},
        {file("1", style), Kind::invalidFile},
        {file(1.0, style), std::nullopt},
        {file(qint64(1), style, "OtherStyle"), Kind::invalidFile},
        {file(qint64(2), {{"background", "frosted"}}), Kind::invalidFile},
        {file(qint64(1), {{"name", "Plain"}, {"background", "glass"}}), Kind::invalidFile},
        {PropertyList::encode(QVariantList{"NimbrellaStyle"}, PropertyList::Format::Xml), Kind::invalidFile},
        {PropertyList::encode(QVariantMap{{"kind", "NimbrellaStyle"}, {"version", qint64(1)}, {"style", "x"}},
                              PropertyList::Format::Binary),
         Kind::invalidFile},
        // What the parser refuses is no style file, in the user's words.
        {file(qint64(1), style).chopped(40), Kind::invalidFile},
        {QByteArray("garbage"), Kind::invalidFile},
        {QByteArray(), Kind::invalidFile},
        {QByteArray("\0\x01\x02garbage\xff", 11), Kind::invalidFile},
    };
    for (const auto &c : cases) {
        Kind kind = Kind::system;
        const auto result = decode(c.data, &kind);
        EXPECT_EQ(result.has_value(), !c.expected.has_value()) << c.data.left(300).toStdString();
        if (c.expected) {
            EXPECT_EQ(kind, *c.expected) << c.data.left(300).toStdString();
        }
    }
}

TEST_F(ShareFile, DeeplyNestedDocumentIsRefusedByTheParser)
{
    // Each opening tag gets its closing one, so the text is well-formed XML whose unusual trait is
    // a depth of 3000. The decoder must return an ordinary error for it.
    QByteArray nested = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 3000; ++i)
        nested += "<array>";
    for (int i = 0; i < 3000; ++i)
        nested += "</array>";
    nested += "</plist>";
    Kind kind = Kind::system;
    EXPECT_FALSE(decode(nested, &kind));
    EXPECT_EQ(kind, Kind::invalidFile);
}

// A binary list whose key holds U+0000 used to abort the parser, inside a
// share file's media reference as well as as a profile form.
TEST_F(ShareFile, ListThatAbortedTheParserIsRefusedWhereverItComesFrom)
{
    // A file that cannot be opened gives an empty array, which is why both callers assert on the
    // size before they decode.
    const auto seed = [](const char *name) {
        QFile f(QStringLiteral(NIMBRELLA_SOURCE_DIR "/tests/fuzz/corpus/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray share = seed("style_import/media-asset-with-zero-code-unit.nimbrellastyle");
    ASSERT_FALSE(share.isEmpty());
    // Here the bad list sits inside the media reference, so only the asset is lost and the style
    // survives. Below, the list is the whole document and is refused outright.
    const auto style = decode(share);
    ASSERT_TRUE(style);
    EXPECT_FALSE(style->appearance.mediaAsset);

    const QByteArray list = seed("property_list/key-with-zero-code-unit.bplist");
    ASSERT_EQ(list.size(), 53);
    NimboDisplayStyle::FormError error;
    EXPECT_FALSE(NimboDisplayStyle::decodeConfigurationData(list, &error));
    EXPECT_EQ(error.kind, Kind::invalidDocument);
    EXPECT_FALSE(NimboMediaAsset::decode(list));
}

TEST_F(ShareFile, BinaryFileWithSharedReferencesIsRefusedQuickly)
{
    // A dictionary whose "style" holds an array of 40 references to one
    // array of 40 references to... : a few hundred bytes, 40^6 objects.
    QByteArray body = "bplist00";
    QList<int> offsets;
    const int levels = 6;
    // Objects: 0 top dictionary, 1..3 its keys and scalar values, 4.. arrays, last an integer.
    auto ascii = [&](const QByteArray &text) {
        offsets << int(body.size());
        body += char(0x50 | text.size());
        body += text;
    };
    offsets << int(body.size());
    body += char(0xD3);
    body += QByteArray("\x01\x02\x03\x04\x05\x06", 6); // keys 1,2,3 then values 4,5,6
    ascii("kind");
    ascii("version");
    ascii("style");
    ascii("NimbrellaStyle");
    offsets << int(body.size());
    body += char(0x10);
    body += char(1);
    // Each array takes 43 bytes: marker, a length of 40 stored as a one-byte integer, and 40
    // references to the next object. Object 6 points at 7, and object 11 at the integer 12. The
    // six arrays use 258 bytes but expand to 40^6 = 4096000000 leaves.
    for (int i = 0; i < levels; ++i) {
        offsets << int(body.size());
        body += char(0xAF);
        body += char(0x10);
        body += char(40);
        for (int r = 0; r < 40; ++r)
            body += char(6 + i + 1);
    }
    offsets << int(body.size());
    body += char(0x10);
    body += char(7);
    // Has to be taken after the last object and before the table itself is appended.
    const int tableOffset = int(body.size());
    for (int offset : offsets) {
        body += char(offset >> 8);
        body += char(offset & 0xFF);
    }
    // Sets two-byte offsets, one-byte references, 13 objects and the table's position, all
    // big-endian. The top object's number stays zero, which is the dictionary. With the table at
    // 311, the last two bytes are 0x01 and 0x37.
    QByteArray trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 1;
    trailer[15] = char(offsets.size());
    trailer[30] = char(tableOffset >> 8);
    trailer[31] = char(tableOffset & 0xFF);
    body += trailer;
    ASSERT_LT(body.size(), 1000);

    Kind kind = Kind::system;
    EXPECT_FALSE(decode(body, &kind));
    EXPECT_EQ(kind, Kind::invalidFile);
    NimboDisplayStyle::FormError error;
    EXPECT_FALSE(NimboDisplayStyle::decodeConfigurationData(body, &error));
    EXPECT_EQ(error.kind, Kind::invalidDocument);
    // A malformed list gives invalidDocument too, so the detail text is what shows that the
    // expansion was the reason.
    EXPECT_TRUE(error.detail.contains("expands")) << error.detail.toStdString();
}

TEST_F(ShareFile, NamesAreTrimmedAndLimitedTo80Characters)
{
    auto named = [&](const QString &name) { return decode(file(qint64(1), {{"name", name}, {"background", "solid"}})); };
    EXPECT_EQ(named("  Dawn \n")->name, QStringLiteral("Dawn"));
    EXPECT_FALSE(named(" \t\n "));
    EXPECT_FALSE(named(QString(81, QLatin1Char('n'))));
    // 82 characters are accepted because the limit applies after trimming.
    EXPECT_TRUE(named(" " + QString(80, QLatin1Char('n')) + " "));
    // Each thumb with its skin tone is two code points and four UTF-16 units, so the name has a
    // QString size of 320. It still passes, as the limit counts visible characters.
    QString emoji;
    for (int i = 0; i < 80; ++i)
        emoji += QString::fromUtf8("👍🏽");
    EXPECT_TRUE(named(emoji));
}

TEST_F(ShareFile, ReadingRefusesWhatIsNotARegularLocalFile)
{
    NimboDisplayStyle::FormError error;
    EXPECT_FALSE(NimboDisplayStyle::readShareFile(QUrl::fromLocalFile(TestSupport::scratchDirectory()), &error));
    EXPECT_EQ(error.kind, Kind::invalidFile);
    EXPECT_FALSE(NimboDisplayStyle::readShareFile(QUrl("https://example.org/a.nimbrellastyle"), &error));
    EXPECT_EQ(error.kind, Kind::invalidFile);
    // A missing local file is reported as system, unlike a directory or a remote URL, which are
    // invalidFile.
    EXPECT_FALSE(NimboDisplayStyle::readShareFile(QUrl::fromLocalFile("/nonexistent/a.nimbrellastyle"), &error));
    EXPECT_EQ(error.kind, Kind::system);

    const QString path = TestSupport::scratchDirectory() + "/ok.nimbrellastyle";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(richStyle().shareData());
    f.close();
    const auto style = NimboDisplayStyle::readShareFile(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->name, QStringLiteral("Evening"));
}

TEST_F(ShareFile, ProfileFormKeepsIdentityButNoUserMedia)
{
    NimboDisplayStyle original = richStyle();
    original.background = NimboStyle::media;
    original.appearance.mediaAsset = importedVideo();
    const QByteArray data = original.configurationData();
    ASSERT_TRUE(data.startsWith("bplist00"));
    const auto back = NimboDisplayStyle::decodeConfigurationData(data);
    ASSERT_TRUE(back);
    // The background stays media although the asset is gone; the share form would have turned it
    // into solid.
    NimboDisplayStyle expected = original;
    expected.appearance.mediaAsset.reset();
    EXPECT_EQ(*back, expected);

    original.appearance.mediaAsset = NimboMediaAsset::rockyMountainStars();
    EXPECT_EQ(*NimboDisplayStyle::decodeConfigurationData(original.configurationData()), original);
}

TEST_F(ShareFile, ProfileFormErrors)
{
    NimboDisplayStyle::FormError error;
    EXPECT_FALSE(NimboDisplayStyle::decodeConfigurationData(
        PropertyList::encode(QVariantList{}, PropertyList::Format::Binary), &error));
    EXPECT_EQ(error.kind, Kind::invalidDocument);
    EXPECT_EQ(error.localizedDescription(), L("不是有效的 Nimbrella 配置。"));
    EXPECT_FALSE(NimboDisplayStyle::decodeConfigurationData(QByteArray(65537, ' '), &error));
    EXPECT_EQ(error.kind, Kind::invalidDocument);
    // The id is required in this form, since it carries the style's identity; a share file without
    // one is fine.
    EXPECT_FALSE(NimboDisplayStyle::decodeConfigurationData(
        PropertyList::encode(QVariantMap{{"name", "No id"}, {"background", "solid"}}, PropertyList::Format::Binary),
        &error));
    EXPECT_EQ(error.kind, Kind::invalidDocument);
    EXPECT_FALSE(NimboDisplayStyle::decodeConfigurationData(QByteArray("bplist00junk"), &error));
    EXPECT_EQ(error.kind, Kind::invalidDocument);
}

} // namespace
