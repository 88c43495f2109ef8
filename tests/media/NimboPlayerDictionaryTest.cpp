/*
 * Checks how an XML scripting definition becomes the four-byte codes a player is addressed with,
 * and how that definition is found inside an application bundle. The parsing tests start from one
 * complete fixture, change pieces of its text and look at what survives: a lost required term
 * leaves no dictionary, while a lost optional term leaves only its own field empty. The bundle
 * tests write files into a scratch directory and load from there, which adds the choice of
 * resource and the size limit to what is checked.
 */
#include "main/media/NimboPlayerDictionary.h"

#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Reads from the source tree by a path compiled in, so the working directory does not matter. A
// failed open is reported but does not end the test; the empty bytes then returned make the
// caller's own checks fail too.
QByteArray fixture()
{
    QFile f(QStringLiteral(NIMBRELLA_SOURCE_DIR "/tests/media/fixtures/player.sdef"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The text must be present before it is replaced: QByteArray::replace leaves the data alone when
// nothing matches, and a test would then judge the intact fixture. All occurrences are replaced,
// not just the first.
QByteArray edited(const QByteArray &from, const QByteArray &to)
{
    QByteArray data = fixture();
    EXPECT_TRUE(data.contains(from)) << from.toStdString();
    return data.replace(from, to);
}

// The first character goes into the highest byte, so "abcd" gives 0x61626364. The parameter is an
// array of exactly five chars, four and the terminator, so a literal of another length does not
// compile. The casts to quint8 keep a negative char from spreading its sign into the higher bytes.
constexpr quint32 fourCC(const char (&c)[5])
{
    return quint32(quint8(c[0])) << 24 | quint32(quint8(c[1])) << 16 | quint32(quint8(c[2])) << 8 | quint8(c[3]);
}

TEST(NimboPlayerDictionary, ReadsTheTermsOfAFullDefinition)
{
    const std::optional<NimboPlayerDictionary> d = NimboPlayerDictionary::fromData(fixture());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->playerState, fourCC("pPlS"));
    EXPECT_EQ(d->playing, fourCC("kPSP"));
    EXPECT_EQ(d->paused, fourCC("kPSp"));
    EXPECT_EQ(d->currentTrack, fourCC("pTrk"));
    // Declared on "item" only: still found for the track.
    EXPECT_EQ(d->trackName, fourCC("pnam"));
    EXPECT_EQ(d->artist, fourCC("pArt"));
    EXPECT_EQ(d->volume, fourCC("pVol"));
    EXPECT_EQ(d->mute, fourCC("pMut"));
    EXPECT_EQ(d->playerPosition, fourCC("pPos"));
    EXPECT_TRUE(d->canSetPlayerPosition);
    EXPECT_EQ(d->trackDuration, fourCC("pDur"));
    // The eight characters "hookPlPs" of the definition are split in half: the first four are the
    // event class, the last four the event ID.
    EXPECT_EQ(d->playPause, (NimboPlayerDictionary::Command{fourCC("hook"), fourCC("PlPs")}));
    EXPECT_EQ(d->next.eventID, fourCC("Next"));
    EXPECT_EQ(d->previous.eventID, fourCC("Prev"));
    ASSERT_TRUE(d->artwork);
    EXPECT_EQ(d->artwork->artworkClass, fourCC("cArt"));
    EXPECT_EQ(d->artwork->rawData, fourCC("pRaw"));
    EXPECT_EQ(d->artwork->persistentID, fourCC("pPIS"));
    EXPECT_EQ(d->artwork->databaseID, fourCC("pDID"));
    EXPECT_EQ(d->artwork->album, fourCC("pAlb"));
}

TEST(NimboPlayerDictionary, CodesAreFourPrintableBytes)
{
    EXPECT_EQ(NimboPlayerDictionary::code("abcd"), 0x61626364u);
    EXPECT_EQ(NimboPlayerDictionary::code("    "), 0x20202020u);
    // Too short, too long, a tab and a DEL. The last literal is written in two parts because "c"
    // is itself a hex digit and would otherwise be read into the \x escape.
    for (const char *bad : {"abc", "abcde", "ab\tc", "ab\x7F" "c"})
        EXPECT_FALSE(NimboPlayerDictionary::code(QString::fromLatin1(bad))) << bad;
    // Four bytes in UTF-8 but only three characters, the last outside ASCII.
    EXPECT_FALSE(NimboPlayerDictionary::code(QString::fromUtf8("ab\xC3\xA9")));
}

TEST(NimboPlayerDictionary, ARequiredTermMissingOrMalformedLeavesNoDictionary)
{
    // Command codes of seven and nine characters fail on length. The character reference resolves
    // to a tab, so that code has the right length and fails only on the unprintable character.
    // Renamed terms are lost because they are looked up by name, and the last edit breaks the XML
    // itself.
    const QList<QPair<QByteArray, QByteArray>> faults = {
        {"code=\"hookPlPs\"", "code=\"hookPlP\""},
        {"code=\"hookPlPs\"", "code=\"hookPlPss\""},
        {"code=\"pPlS\"", "code=\"p&#9;lS\""},
        {"code=\"pPlS\"", "code=\"pPlé\""},
        {"<enumerator name=\"paused\" code=\"kPSp\"/>", ""},
        {"name=\"current track\"", "name=\"current song\""},
        {"name=\"next track\"", "name=\"skip\""},
        {"<dictionary", "<dictionary<"},
    };
    for (const auto &[from, to] : faults)
        EXPECT_FALSE(NimboPlayerDictionary::fromData(edited(from, to))) << to.toStdString();
    EXPECT_FALSE(NimboPlayerDictionary::fromData(QByteArray()));
}

TEST(NimboPlayerDictionary, OptionalTermsStayAbsentWithoutSpoilingTheDictionary)
{
    // An extension of the application counts as the application.
    const std::optional<NimboPlayerDictionary> extended = NimboPlayerDictionary::fromData(edited(
        "<property name=\"player state\" code=\"pPlS\" type=\"ePlS\" access=\"r\"/>",
        "</class><class-extension extends=\"application\"><property name=\"player state\" code=\"pPlS\"/>"
        "</class-extension><class name=\"other\" code=\"othr\">"));
    // The edit closes the class early, declares the property in an extension, then opens another
    // class so that the original closing tag still has a partner.
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->playerState, fourCC("pPlS"));

    // The edit adds the access attribute; a second one on the same element would be malformed XML,
    // so the fixture has none. The full definition therefore shows that a property without stated
    // access counts as settable.
    const auto readOnly = NimboPlayerDictionary::fromData(
        edited("name=\"player position\" code=\"pPos\"", "name=\"player position\" code=\"pPos\" access=\"r\""));
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->canSetPlayerPosition);
    const auto readWrite = NimboPlayerDictionary::fromData(
        edited("name=\"player position\" code=\"pPos\"", "name=\"player position\" code=\"pPos\" access=\"rw\""));
    EXPECT_TRUE(readWrite->canSetPlayerPosition);
    const auto noPosition = NimboPlayerDictionary::fromData(edited("name=\"player position\"", "name=\"position\""));
    ASSERT_TRUE(noPosition);
    EXPECT_FALSE(noPosition->playerPosition);
    EXPECT_FALSE(noPosition->canSetPlayerPosition);

    // A malformed code on an optional term acts like a missing term, where the same fault on a
    // required one refuses everything.
    const auto badVolume = NimboPlayerDictionary::fromData(edited("code=\"pVol\"", "code=\"pVo\""));
    ASSERT_TRUE(badVolume);
    EXPECT_FALSE(badVolume->volume);

    // Without either id, artwork needs artist, album and duration.
    QByteArray noIds = edited("<property name=\"persistent ID\" code=\"pPIS\" type=\"text\" access=\"r\"/>", "");
    noIds.replace("<property name=\"database ID\" code=\"pDID\" type=\"integer\" access=\"r\"/>", "");
    const auto byMetadata = NimboPlayerDictionary::fromData(noIds);
    ASSERT_TRUE(byMetadata && byMetadata->artwork);
    EXPECT_FALSE(byMetadata->artwork->persistentID);
    noIds.replace("<property name=\"album\" code=\"pAlb\" type=\"text\"/>", "");
    // With the album gone as well, nothing identifies a track's artwork any more, so only the
    // artwork part is dropped.
    const auto unidentifiable = NimboPlayerDictionary::fromData(noIds);
    ASSERT_TRUE(unidentifiable);
    EXPECT_FALSE(unidentifiable->artwork);
}

TEST(NimboPlayerDictionary, ExternalEntitiesAreNeverRead)
{
    const QString secret = TestSupport::scratchDirectory() + QStringLiteral("/secret.txt");
    QFile s(secret);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // The file holds a valid code on purpose: if the entity were expanded, the definition would be
    // accepted and the expectation below would fail.
    s.write("pPlS");
    s.close();
    QByteArray data = fixture();
    data.replace("<!DOCTYPE dictionary SYSTEM \"file://localhost/System/Library/DTDs/sdef.dtd\">",
                 "<!DOCTYPE dictionary [<!ENTITY code SYSTEM \"file://" + secret.toUtf8() + "\">]>");
    data.replace("code=\"pPlS\" type=\"ePlS\"", "code=\"&code;\" type=\"ePlS\"");
    EXPECT_FALSE(NimboPlayerDictionary::fromData(data));
}

class PlayerBundle : public ::testing::Test
{
protected:
    // Creates the directories first, since QFile does not. Opening with WriteOnly truncates, so
    // writing the same path twice replaces the file. A failed open leaves this helper only, not
    // the test that called it.
    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = bundle + QStringLiteral("/Contents/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void name(const QString &definition)
    {
        write(QStringLiteral("Info.plist"),
              PropertyList::encode(QVariantMap{{QStringLiteral("OSAScriptingDefinition"), definition}},
                                   PropertyList::Format::Xml));
    }
    const QString bundle = TestSupport::scratchDirectory() + QStringLiteral("/Player.app");
};

TEST_F(PlayerBundle, TheNamedResourceIsUsedElseTheFirstDefinition)
{
    EXPECT_FALSE(NimboPlayerDictionary::load(bundle));
    // This file sorts before Player.sdef and cannot be parsed. A successful load therefore proves
    // that the named file was read, and a failed one that the choice fell back to the first.
    write(QStringLiteral("Resources/A.sdef"), "not xml");
    write(QStringLiteral("Resources/Player.sdef"), fixture());
    name(QStringLiteral("Player.sdef"));
    EXPECT_TRUE(NimboPlayerDictionary::load(bundle));
    // A name the bundle does not hold: the first ".sdef" is read.
    name(QStringLiteral("Missing.sdef"));
    EXPECT_FALSE(NimboPlayerDictionary::load(bundle));
    // Followed as a path, this would reach the valid definition and load it. The failure shows
    // that it is not followed.
    name(QStringLiteral("../Resources/Player.sdef"));
    EXPECT_FALSE(NimboPlayerDictionary::load(bundle));
}

TEST_F(PlayerBundle, ADefinitionOverOneMebibyteIsRefused)
{
    QByteArray data = fixture();
    const qint64 limit = NimboPlayerDictionary::maximumDefinitionBytes;
    // The 7 is the length of "<!--" and "-->" together. With a limit of 1048576 and a fixture of
    // 3000 bytes, 1045569 bytes of padding bring the file to exactly the limit.
    const qsizetype padding = limit - data.size() - 7;
    data.replace("</dictionary>", "<!--" + QByteArray(padding, 'x') + "--></dictionary>");
    write(QStringLiteral("Resources/Player.sdef"), data);
    ASSERT_EQ(QFileInfo(bundle + "/Contents/Resources/Player.sdef").size(), limit);
    EXPECT_TRUE(NimboPlayerDictionary::load(bundle));
    // A trailing space keeps the XML well formed, so only the one byte over the limit can cause
    // the refusal.
    write(QStringLiteral("Resources/Player.sdef"), data + " ");
    EXPECT_FALSE(NimboPlayerDictionary::load(bundle));
}

} // namespace
