/*
 * Runs imports of local files and typed addresses to their end and checks the asset or the failure
 * they report, and what they leave in the media folder. An import is started by a static function,
 * works on in the background and is polled through isFinished(); after that either asset() is set
 * or failure() tells why not. The tests share one media folder, which is emptied before each of
 * them, so its exact contents can be compared. Time limits run on a fake clock that the tests move
 * by hand.
 */
#include "main/media/NimboMediaImport.h"

#include "platform/fake/FakeClock.h"
#include "support/TestSupport.h"
#include "MadeVideos.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ImportError = NimboMediaAsset::ImportError;

QString fixture(const char *name) { return QStringLiteral(NIMBRELLA_SOURCE_DIR "/tests/media/fixtures/") + name; }

// Everything in the media folder, hidden staging folders included.
QStringList mediaFolderEntries()
{
    return QDir(NimboMediaAsset::mediaFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class NimboMediaImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder outlasts a single test, and several tests compare its whole listing, so
        // leftovers of an earlier one would make them fail.
        QDir(NimboMediaAsset::mediaFolder()).removeRecursively();
        m_dir = TestSupport::scratchDirectory();
    }

    // Runs an import to its end (its work runs on other threads and the
    // player's, so the loop turns until it reports).
    static NimboMediaImport *finish(NimboMediaImport *import)
    {
        // A timeout marks the test as failed but still returns the import, so callers check
        // asset() before they dereference it.
        const bool done = QTest::qWaitFor([import] { return import->isFinished(); }, 60000);
        EXPECT_TRUE(done);
        return import;
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        // The file is closed, and so flushed, when f goes out of scope on return; the import that
        // follows sees all the bytes.
        QFile f(m_dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // The format is passed apart from the name, so the content does not depend on how Qt reads the
    // extension.
    QString picture(const QString &name, const char *format) const
    {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = m_dir + "/" + name;
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // Scratch folder for the files to import, kept apart from the media folder so that sources do
    // not show up in its listing.
    QString m_dir;
    // Owner handed to the imports. As a member of the fixture it outlives the test body, which
    // uses the returned raw pointers.
    QObject m_owner;
};

TEST_F(NimboMediaImportTest, PictureIsCopiedUnderItsLowerCaseExtension)
{
    const QString path = picture("Holiday.PNG", "PNG");
    NimboMediaImport *import = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(path), &m_owner));
    ASSERT_TRUE(import->asset()) << import->failure().description().toStdString();
    const NimboMediaAsset asset = *import->asset();
    EXPECT_EQ(asset.kind, NimboMediaAsset::Kind::image);
    EXPECT_EQ(asset.displayName, "Holiday.PNG");
    EXPECT_EQ(asset.fileExtension, "png");
    EXPECT_FALSE(asset.remoteAddress);
    EXPECT_FALSE(asset.identifiedLive);
    EXPECT_FALSE(asset.bundledLake);
    EXPECT_TRUE(asset.localFilePath().endsWith("/media.png"));
    EXPECT_TRUE(QFileInfo(asset.localFilePath()).isFile());
    // The one entry is named after the asset's id, in upper case and without braces. A staging
    // folder left over would appear here too, since the listing includes hidden entries.
    EXPECT_EQ(mediaFolderEntries(), QStringList{asset.id.toString(QUuid::WithoutBraces).toUpper()});
    EXPECT_EQ(NimboMediaAsset::cachedImage(asset.localFilePath()).size(), QSize(48, 32));
    // Encoding and loading again must give an equal asset, with the empty optional fields still
    // empty.
    EXPECT_EQ(NimboMediaAsset::load(asset.encoded()), asset);
}

TEST_F(NimboMediaImportTest, FoldersOfTheImportAreOwnerOnlyWhateverTheUmask)
{
    const QString path = picture("Private.png", "PNG");
    // With 022 a folder requested as 0777 would end up as 0755, so the 0700 expected below cannot
    // come from the umask. The mask belongs to the whole process, so it is put back before the
    // first ASSERT, which could leave the test early.
    const mode_t previous = ::umask(022);
    NimboMediaImport *import = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(path), &m_owner));
    ::umask(previous);
    ASSERT_TRUE(import->asset()) << import->failure().description().toStdString();
    // The staging folder becomes the asset's folder.
    EXPECT_EQ(TestSupport::fileMode(QFileInfo(import->asset()->localFilePath()).absolutePath()), 0700);
    EXPECT_EQ(TestSupport::fileMode(NimboMediaAsset::mediaFolder()), 0700);
}

TEST_F(NimboMediaImportTest, SymbolicLinkBringsItsTargetsContent)
{
    const QString target = picture("target.jpg", "JPG");
    ASSERT_TRUE(QFile::link(target, m_dir + "/chosen.link"));
    NimboMediaImport *import = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(m_dir + "/chosen.link"), &m_owner));
    ASSERT_TRUE(import->asset());
    // The shown name is that of the link the user chose, while the extension comes from elsewhere:
    // "link" would say nothing about the content.
    EXPECT_EQ(import->asset()->displayName, "chosen.link");
    EXPECT_EQ(import->asset()->fileExtension, "jpg");
    QFile copy(import->asset()->localFilePath()), original(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    // The stored file matches byte for byte, so the picture was copied and not encoded anew.
    EXPECT_EQ(copy.readAll(), original.readAll());
}

TEST_F(NimboMediaImportTest, BadFilesLeaveNothingBehind)
{
    // A folder with a picture's name, to show that the extension alone does not get an entry
    // accepted.
    QDir().mkpath(m_dir + "/folder.png");
    const struct
    {
        QUrl url;
        // True where the file system is at fault, as with the missing file: the failure then
        // carries no ImportError, only a text. In the other cases the file or address itself is
        // refused.
        bool systemFailure;
    } cases[] = {
        {QUrl::fromLocalFile(write("movie.mp4", "just some text, not a movie")), false},
        {QUrl::fromLocalFile(write("picture.png", "just some text, not a picture")), false},
        {QUrl::fromLocalFile(write("notes.txt", "text")), false},
        {QUrl::fromLocalFile(write("blob.unknownext", "?")), false},
        {QUrl::fromLocalFile(m_dir + "/folder.png"), false},
        {QUrl("https://example.org/a.png"), false},
        {QUrl::fromLocalFile(m_dir + "/missing.png"), true},
    };
    for (const auto &c : cases) {
        NimboMediaImport *import = finish(NimboMediaImport::importFile(c.url, &m_owner));
        EXPECT_FALSE(import->asset()) << c.url.toString().toStdString();
        if (c.systemFailure) {
            EXPECT_FALSE(import->failure().error);
            EXPECT_FALSE(import->failure().description().isEmpty());
        } else {
            EXPECT_EQ(import->failure().error, ImportError::unsupportedFile) << c.url.toString().toStdString();
        }
        // Checked after each case, so that a leftover is blamed on the input that caused it.
        EXPECT_EQ(mediaFolderEntries(), QStringList()) << c.url.toString().toStdString();
    }
    // With an error code set and no text of its own, the description is the asset's wording for
    // that code.
    const NimboMediaImport::Failure unsupported{ImportError::unsupportedFile, {}, false};
    EXPECT_EQ(unsupported.description(), NimboMediaAsset::description(ImportError::unsupportedFile));
}

TEST_F(NimboMediaImportTest, VideoMustPlayAndShowAPicture)
{
    NimboMediaImport *good = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(fixture("clip.webm")), &m_owner));
    ASSERT_TRUE(good->asset()) << good->failure().description().toStdString();
    EXPECT_EQ(good->asset()->kind, NimboMediaAsset::Kind::video);
    EXPECT_TRUE(good->asset()->localFilePath().endsWith("/media.webm"));
    EXPECT_TRUE(QFileInfo(good->asset()->localFilePath()).isFile());
    // Clears the accepted video away, so that the empty listing at the end speaks for the refused
    // one alone.
    good->asset()->removeLocalCopy();

    // Sound alone in a video container is not a backdrop.
    QFile::copy(fixture("tone.ogg"), m_dir + "/song.webm");
    NimboMediaImport *audio = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(m_dir + "/song.webm"), &m_owner));
    EXPECT_FALSE(audio->asset());
    EXPECT_EQ(audio->failure().error, ImportError::unsupportedFile);
    EXPECT_EQ(mediaFolderEntries(), QStringList());
}

// Everyday videos with sound import: H.264 in MP4 (refused while its
// decoder was not installed), under each name the panels offer for it, and
// WebM.
TEST_F(NimboMediaImportTest, EverydayVideosWithSoundImport)
{
    if (MadeVideos::tool().isEmpty())
        GTEST_SKIP() << "gst-launch-1.0 (gstreamer1.0-tools) makes the videos";
    // The same kind of H.264 video goes in under three names, so a refusal of one of them would be
    // due to its extension.
    const struct
    {
        MadeVideos::Kind kind;
        const char *name;
    } cases[] = {{MadeVideos::Kind::h264Mp4, "Holiday.mp4"},
                 {MadeVideos::Kind::h264Mp4, "Holiday.m4v"},
                 {MadeVideos::Kind::h264Mp4, "Holiday.mov"},
                 {MadeVideos::Kind::vp8WebM, "Holiday.webm"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(MadeVideos::make(c.kind, path));
        NimboMediaImport *import = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(path), &m_owner));
        ASSERT_TRUE(import->asset()) << import->failure().description().toStdString();
        EXPECT_EQ(import->asset()->kind, NimboMediaAsset::Kind::video);
        // The extension of the chosen name is kept: Holiday.mov is stored as "mov" although the
        // same kind of content also comes as "mp4".
        EXPECT_EQ(import->asset()->fileExtension, QFileInfo(path).suffix());
        import->asset()->removeLocalCopy();
    }
}

// The kind comes from the content: a playlist naming a local video, called
// .mp4, is refused; a picture called .mp4 is a picture.
TEST_F(NimboMediaImportTest, TheKindComesFromTheContent)
{
    // The entry names a clip that exists and imports by itself, so the refusal cannot be put down
    // to a missing target.
    const QString list = write("list.mp4", "#EXTM3U\n#EXTINF:1,\n" + QFile::encodeName(fixture("clip.webm")) + "\n");
    NimboMediaImport *playlist = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(list), &m_owner));
    EXPECT_FALSE(playlist->asset());
    EXPECT_EQ(playlist->failure().error, ImportError::unsupportedFile);

    const QString png = picture("still.png", "PNG");
    const QString disguised = m_dir + "/still.mp4";
    ASSERT_TRUE(QFile::rename(png, disguised));
    NimboMediaImport *still = finish(NimboMediaImport::importFile(QUrl::fromLocalFile(disguised), &m_owner));
    ASSERT_TRUE(still->asset());
    EXPECT_EQ(still->asset()->kind, NimboMediaAsset::Kind::image);
    // Only the picture's folder is there; the refused playlist left none.
    EXPECT_TRUE(mediaFolderEntries().size() == 1);
}

TEST_F(NimboMediaImportTest, CancelledImportLeavesNothingBehind)
{
    const QString path = picture("big.png", "PNG");
    NimboMediaImport *import = NimboMediaImport::importFile(QUrl::fromLocalFile(path), &m_owner);
    import->cancel();
    // Cancelling finishes the import at once, without a turn of the event loop.
    EXPECT_TRUE(import->isFinished());
    EXPECT_TRUE(import->failure().cancelled);
    // Lets pool work that had already begun end and its queued events arrive. A result that came
    // in after the cancel would show up in the two checks below.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(import->asset());
    EXPECT_EQ(mediaFolderEntries(), QStringList());

    // A video cancelled while it is being tried out: its staged copy goes at
    // once, though the import object lives on with its editor.
    NimboMediaImport *video = NimboMediaImport::importFile(QUrl::fromLocalFile(fixture("clip.webm")), &m_owner);
    // The staged copy has to exist before the cancel, or its removal would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return !mediaFolderEntries().isEmpty(); }, 10000));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The pool is idle and the events are handled, yet the import is not done: what remains is the
    // trial of the video, the stage this cancel is meant to hit.
    ASSERT_FALSE(video->isFinished()) << "still probing";
    video->cancel();
    EXPECT_TRUE(QTest::qWaitFor([] { return mediaFolderEntries().isEmpty(); }, 5000)) << mediaFolderEntries().join(' ').toStdString();
    EXPECT_FALSE(video->asset());
}

TEST_F(NimboMediaImportTest, TypedAddresses)
{
    FakeClock clock;
    // The space in front and the line break behind, as they come with pasted text, must not spoil
    // the address.
    NimboMediaImport *link = finish(NimboMediaImport::importRemote(" https://youtu.be/aqz-KE-bpKQ\n", clock, &m_owner));
    ASSERT_TRUE(link->asset());
    EXPECT_EQ(link->asset()->displayName, "YouTube · aqz-KE-bpKQ");

    // Plain http and an address with a user name are invalid as such. The YouTube addresses are
    // well formed but lead to a page and not to one video, which has an error of its own.
    const struct
    {
        const char *text;
        ImportError error;
    } refused[] = {
        {"http://cdn.example/v.mp4", ImportError::invalidRemoteURL},
        {"https://user@cdn.example/v.mp4", ImportError::invalidRemoteURL},
        {"https://youtu.be/channel/x", ImportError::youtubePage},
        {"https://music.youtube.com/playlist?list=x", ImportError::youtubePage},
    };
    for (const auto &c : refused) {
        NimboMediaImport *import = finish(NimboMediaImport::importRemote(c.text, clock, &m_owner));
        EXPECT_FALSE(import->asset()) << c.text;
        EXPECT_EQ(import->failure().error, c.error) << c.text;
    }
}

TEST_F(NimboMediaImportTest, SilentServerRunsIntoTheTimeLimit)
{
    // Listening is enough for the connection to be made, but nobody answers the TLS handshake, so
    // the request stays open.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FakeClock clock;
    NimboMediaImport *import = NimboMediaImport::importRemote(
        QStringLiteral("https://127.0.0.1:%1/live.m3u8").arg(silent.serverPort()), clock, &m_owner);
    QCoreApplication::processEvents();
    // 11.9 and then 0.2 more make 12.1 seconds, so the limit must lie between the two. No real
    // time is spent waiting for it.
    clock.advance(11.9);
    EXPECT_FALSE(import->isFinished());
    clock.advance(0.2);
    // Advancing the clock is enough to finish the import; no events need to be processed in
    // between.
    ASSERT_TRUE(import->isFinished());
    EXPECT_EQ(import->failure().error, ImportError::remoteTimeout);
    EXPECT_EQ(import->failure().description(), NimboMediaAsset::description(ImportError::remoteTimeout));
}

} // namespace
