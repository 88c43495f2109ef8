/*
 * Checks how configuration profiles are encoded and decoded, imported and exported as files, kept
 * in the local store and read from a connected folder, with failures compared by error code. Most
 * tests build a small profile in memory, encode or export it, damage one aspect of the result and
 * hand it to the reading side. Tests that need settings or files ask for fresh defaults and a
 * scratch directory. The folder object is steered through those defaults: a test stores a bookmark
 * under the folder's key, and the next read or removal works on that path.
 */
#include "main/configuration/NimboConfigurationError.h"
#include "main/configuration/NimboConfigurationFolder.h"
#include "main/configuration/NimboConfigurationProfile.h"
#include "main/configuration/NimboConfigurationProfileStore.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Code = NimboConfigurationError::Code;

// Runs `body` and returns the code of the configuration error it throws; exceptions of other types
// pass through to the test framework. When nothing is thrown, the failure is recorded without
// stopping the test, and the code returned is one that no test here expects, so the caller's
// comparison fails too.
Code failureOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const NimboConfigurationError &error) {
        return error.code;
    }
    ADD_FAILURE() << "no error";
    return Code::writeUnknown;
}

// Each call draws a new identifier, so two profiles with equal names and times still differ. There
// is no backup in it, which makes it encode as version 1.
NimboConfigurationProfile plainProfile(const QString &name = QStringLiteral("Desk"), double savedAt = 800000000.5)
{
    NimboConfigurationProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.savedAt = savedAt;
    // The number is given as qint64 on purpose: a plain 20 would be held as Int, and the round
    // trip test expects LongLong after decoding.
    profile.configuration.settings = {{QStringLiteral("nimboStyle"), QStringLiteral("ribbed")},
                                      {QStringLiteral("ribbedNimboWidth"), qint64(20)},
                                      {QStringLiteral("allowsMouseThrough"), true},
                                      {QStringLiteral("disabledShortcuts"), QVariantList()}};
    return profile;
}

// Replaces, adds or, for an undefined value, removes one top-level member of an otherwise valid
// document. Working on the parsed JSON goes around the encoder's own checks, so documents that
// `encoded()` would refuse to write can be produced.
QByteArray withMember(const NimboConfigurationProfile &profile, const QString &key, const QJsonValue &value)
{
    QJsonObject object = QJsonDocument::fromJson(profile.encoded()).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson();
}

// Succeeds only if the file opens and takes every byte. The file is closed on return, so the data
// is on hand for the import that follows.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

TEST(ConfigurationDocument, RoundTripKeepsTypes)
{
    const NimboConfigurationProfile profile = plainProfile();
    const NimboConfigurationProfile read = NimboConfigurationProfile::decode(profile.encoded());
    EXPECT_TRUE(read == profile);
    // QVariant compares numbers by value across types, so 20 as Int equals 20 as LongLong. The
    // stored types are therefore checked separately from equality.
    EXPECT_EQ(read.configuration.settings.value("ribbedNimboWidth").typeId(), QMetaType::LongLong);
    EXPECT_EQ(read.configuration.settings.value("allowsMouseThrough").typeId(), QMetaType::Bool);
    const QJsonObject json = QJsonDocument::fromJson(profile.encoded()).object();
    EXPECT_EQ(json.value("version").toDouble(), 1);
    // QUuid writes lower case hexadecimal digits, while the document holds the identifier in upper
    // case without braces.
    EXPECT_EQ(json.value("id").toString(), profile.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json.value("format").toString(), "com.nimbrella.configuration");
}

TEST(ConfigurationDocument, VersionsKeysAndNames)
{
    const NimboConfigurationProfile profile = plainProfile();
    // Each row pairs damaged bytes with the expected code. Whole version numbers outside the known
    // ones, such as 0 and 3, are unsupported; a fraction, a boolean or a missing version makes the
    // document invalid. The version also governs the backup: version 1 must not carry one and
    // version 2 must. The last row holds nothing but spaces, yet expects the size error, so size
    // has to be judged before the content is parsed.
    const struct
    {
        const char *label;
        QByteArray bytes;
        Code code;
    } refused[] = {
        {"version 1.5", withMember(profile, "version", 1.5), Code::invalidDocument},
        {"version 3", withMember(profile, "version", 3), Code::unsupportedVersion},
        {"version 0", withMember(profile, "version", 0), Code::unsupportedVersion},
        {"version true", withMember(profile, "version", true), Code::invalidDocument},
        {"no version", withMember(profile, "version", QJsonValue::Undefined), Code::invalidDocument},
        {"version 1 with backup", withMember(profile, "backup", "e30="), Code::invalidDocument},
        {"version 2 without backup", withMember(profile, "version", 2), Code::invalidDocument},
        {"extra member", withMember(profile, "extra", 1), Code::invalidDocument},
        {"other format", withMember(profile, "format", "x"), Code::invalidDocument},
        {"bad id", withMember(profile, "id", "nope"), Code::invalidDocument},
        {"81 characters", withMember(profile, "name", QString(81, QLatin1Char('n'))), Code::invalidDocument},
        {"white space", withMember(profile, "name", "   "), Code::invalidDocument},
        {"line feed", withMember(profile, "name", "a\nb"), Code::invalidDocument},
        {"date", withMember(profile, "savedAt", 1e300), Code::invalidDocument},
        {"settings extra key", withMember(profile, "settings", QJsonObject{{"nimboStyle", "solid"}, {"x", 1}}),
         Code::invalidDocument},
        {"not JSON", QByteArray("{"), Code::invalidDocument},
        {"array", QByteArray("[]"), Code::invalidDocument},
        {"too large", QByteArray(NimboConfigurationProfile::kMaximumBytes + 1, ' '), Code::fileTooLarge},
    };
    for (const auto &c : refused)
        EXPECT_EQ(failureOf([&] { NimboConfigurationProfile::decode(c.bytes); }), c.code) << c.label;

    // JSON has a single number type, so 1.0 is accepted as version 1.
    EXPECT_EQ(NimboConfigurationProfile::decode(withMember(profile, "version", 1.0)).id, profile.id);
    // Surrounding white space is trimmed before the name is judged: the trailing line feed here
    // disappears, whereas the one inside "a\nb" above is refused.
    EXPECT_EQ(NimboConfigurationProfile::decode(withMember(profile, "name", "  Desk \n")).name, "Desk");

    // The name can be assigned freely and is checked on encoding. The same 81 characters give
    // invalidName here but invalidDocument when they are read from a file.
    for (const QString &name : {QString(), QString(81, QLatin1Char('n'))}) {
        NimboConfigurationProfile bad = profile;
        bad.name = name;
        EXPECT_EQ(failureOf([&] { bad.encoded(); }), Code::invalidName);
    }
}

TEST(ConfigurationDocument, BackupTravelsAsVersionTwo)
{
    auto defaults = TestSupport::freshDefaults();
    NimboDisplayStyleLibrary library(*defaults);
    library.ensureDefaultStyle(false);
    NimboConfigurationProfile profile = plainProfile();
    // Capturing from the defaults and the style library, instead of using the hand-written
    // settings, is what gives the profile a backup and so raises the encoded version from 1 to 2.
    profile.configuration = NimboConfiguration::capture(*defaults, library);
    const QByteArray bytes = profile.encoded();
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object().value("version").toDouble(), 2);
    EXPECT_TRUE(NimboConfigurationProfile::decode(bytes) == profile);
    EXPECT_TRUE(profile.applicationDetail().contains(QStringLiteral("\n\n")));
    // Exclamation marks are outside the Base64 alphabet, so the backup cannot be decoded and the
    // whole document is refused.
    EXPECT_EQ(failureOf([&] { NimboConfigurationProfile::decode(withMember(profile, "backup", "!!!!")); }),
              Code::invalidDocument);
}

TEST(ConfigurationFiles, ImportAndExportRefuseLinksAndOversizedFiles)
{
    const QString folder = TestSupport::scratchDirectory();
    const NimboConfigurationProfile profile = plainProfile();
    const QString path = folder + "/Desk.nimbrellaconfig";
    profile.exportTo(path);
    // Exported files are readable and writable by their owner alone.
    EXPECT_EQ(TestSupport::fileMode(path), 0600);
    EXPECT_TRUE(NimboConfigurationProfile::importFile(path) == profile);

    const QString link = folder + "/link.nimbrellaconfig";
    ASSERT_TRUE(QFile::link(path, link));
    // A link is refused in both directions even though its target is a valid profile. Folders and
    // relative paths get the same code; a missing file is reported as a system error instead.
    EXPECT_EQ(failureOf([&] { NimboConfigurationProfile::importFile(link); }), Code::invalidDocument);
    EXPECT_EQ(failureOf([&] { profile.exportTo(link); }), Code::invalidDocument);
    EXPECT_EQ(failureOf([&] { NimboConfigurationProfile::importFile(folder); }), Code::invalidDocument);
    EXPECT_EQ(failureOf([&] { NimboConfigurationProfile::importFile("relative.nimbrellaconfig"); }), Code::invalidDocument);
    EXPECT_EQ(failureOf([&] { NimboConfigurationProfile::importFile(folder + "/missing"); }), Code::system);

    // Exactly at the limit the document is read (and refused only as JSON); one byte more is too large.
    QByteArray padded = profile.encoded();
    // Spaces after the closing brace are legal JSON, so the padding changes the size and not the
    // content, and the import still equals the profile.
    padded.append(QByteArray(NimboConfigurationProfile::kMaximumBytes - padded.size(), ' '));
    ASSERT_TRUE(writeFile(folder + "/exact", padded));
    EXPECT_TRUE(NimboConfigurationProfile::importFile(folder + "/exact") == profile);
    ASSERT_TRUE(writeFile(folder + "/over", padded + ' '));
    EXPECT_EQ(failureOf([&] { NimboConfigurationProfile::importFile(folder + "/over"); }), Code::fileTooLarge);
}

TEST(ConfigurationStore, LoadStoreAndRemove)
{
    auto defaults = TestSupport::freshDefaults();
    NimboConfigurationProfileStore store(*defaults);
    EXPECT_TRUE(store.load().isEmpty());
    // The times fix the expected order: the two profiles at 200 come before the one at 100, though
    // it was passed first, and of the equal pair First stays ahead of Second.
    const NimboConfigurationProfile older = plainProfile("Older", 100);
    const NimboConfigurationProfile first = plainProfile("First", 200);
    const NimboConfigurationProfile second = plainProfile("Second", 200);
    store.store({older, first, second});
    const QList<NimboConfigurationProfile> loaded = store.load();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].name, "First");
    EXPECT_EQ(loaded[1].name, "Second");
    EXPECT_EQ(loaded[2].name, "Older");

    NimboConfigurationProfile renamed = first;
    renamed.name = "Renamed";
    // Removal compares the whole profile and not just its identifier. The renamed copy shares the
    // identifier of First but no longer matches what is stored, so nothing is removed until the
    // unchanged profile is given.
    EXPECT_EQ(failureOf([&] { store.remove(renamed); }), Code::profileChanged);
    store.remove(first);
    EXPECT_EQ(store.load().size(), 2);

    EXPECT_EQ(failureOf([&] { store.store({older, older}); }), Code::invalidDocument);
    NimboConfigurationProfile huge = plainProfile("Huge");
    // 140 profiles with 16000 characters each come to 2,240,000 characters of text, past what the
    // store accepts. Each gets its own identifier, as otherwise the duplicate check could refuse
    // the list first. The two profiles stored earlier must survive the failed call.
    huge.configuration.settings.insert("nimboOverlayText", QVariantMap{{"text", QString(16000, QLatin1Char('x'))}});
    QList<NimboConfigurationProfile> many;
    for (int i = 0; i < 140; ++i) {
        huge.id = QUuid::createUuid();
        many << huge;
    }
    EXPECT_EQ(failureOf([&] { store.store(many); }), Code::localStorageLimit);
    EXPECT_EQ(store.load().size(), 2);

    // Two documents with one identifier: the list cannot be read at all.
    const QJsonObject document = QJsonDocument::fromJson(older.encoded()).object();
    // Written straight into the defaults, because `store()` refuses duplicates itself.
    defaults->setValue(NimboConfigurationProfileStore::kDefaultsKey,
                       QJsonDocument(QJsonArray{document, document}).toJson(QJsonDocument::Compact));
    EXPECT_EQ(failureOf([&] { store.load(); }), Code::invalidDocument);
    // The value is a string here and not a byte array, and is refused although its text is an
    // empty JSON array. Only an absent value counts as an empty list.
    defaults->setValue(NimboConfigurationProfileStore::kDefaultsKey, QStringLiteral("[]"));
    EXPECT_EQ(failureOf([&] { store.load(); }), Code::invalidDocument);
}

TEST(ConfigurationFolderFiles, ListingRules)
{
    auto defaults = TestSupport::freshDefaults();
    NimboConfigurationFolder folder(*defaults);
    EXPECT_FALSE(folder.isConnected());
    // Without a bookmark, reading fails with noSuchFile; a connected folder that has since
    // vanished gives a system error, as the end of this test shows.
    EXPECT_EQ(failureOf([&] { folder.read(); }), Code::noSuchFile);

    const QString path = TestSupport::scratchDirectory() + "/Sync";
    ASSERT_TRUE(QDir().mkpath(path));
    // Only `upper` may be listed. The other files each break one rule: a base name that is a UUID
    // equal to the identifier inside, the right extension in any letter case, no leading dot, a
    // plain file, and readable content.
    const NimboConfigurationProfile upper = plainProfile("Upper");
    const NimboConfigurationProfile mismatched = plainProfile("Mismatched");
    const NimboConfigurationProfile linked = plainProfile("Linked");
    const NimboConfigurationProfile hidden = plainProfile("Hidden");
    auto named = [&](const NimboConfigurationProfile &p, const QString &extension) {
        return path + '/' + p.id.toString(QUuid::WithoutBraces).toUpper() + '.' + extension;
    };
    upper.exportTo(named(upper, "NIMBRELLACONFIG"));
    mismatched.exportTo(path + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".nimbrellaconfig");
    linked.exportTo(path + "/target.json");
    ASSERT_TRUE(QFile::link(path + "/target.json", named(linked, "nimbrellaconfig")));
    hidden.exportTo(path + "/." + hidden.id.toString(QUuid::WithoutBraces) + ".nimbrellaconfig");
    upper.exportTo(path + "/notauuid.nimbrellaconfig");
    upper.exportTo(named(upper, "json"));
    ASSERT_TRUE(writeFile(path + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".nimbrellaconfig", "{"));

    // Only a folder can be connected, so a plain file is turned down before any bookmark exists.
    EXPECT_EQ(failureOf([&] { NimboConfigurationFolder::bookmark(path + "/target.json"); }), Code::unsupportedScheme);
    const QByteArray bookmark = NimboConfigurationFolder::bookmark(path);
    defaults->setValue(NimboConfigurationFolder::kBookmarkKey, bookmark);
    EXPECT_TRUE(folder.isConnected());
    {
        // Skipped files that are the folder's own are named, once until they change.
        TestSupport::ExpectWarning unreadable(QStringLiteral("Configuration folder: .*\\.nimbrellaconfig skipped: it cannot be read"));
        TestSupport::ExpectWarning foreign(QStringLiteral("Configuration folder: .*\\.nimbrellaconfig skipped: it holds the profile %1")
                                               .arg(mismatched.id.toString(QUuid::WithoutBraces)));
        TestSupport::ExpectWarning link(QStringLiteral("Configuration folder: .*\\.nimbrellaconfig skipped: not a plain file"));
        const NimboConfigurationFolder::Contents contents = folder.read();
        EXPECT_EQ(contents.name, "Sync");
        ASSERT_EQ(contents.profiles.size(), 1);
        EXPECT_TRUE(contents.profiles[0] == upper);
        // Nothing changed since the first read, so this second one must add no warnings to the
        // counts below.
        folder.read();
        EXPECT_EQ(unreadable.matches(), 1);
        EXPECT_EQ(foreign.matches(), 1);
        EXPECT_EQ(link.matches(), 1);
    }

    // No file carries this profile's own identifier as its name, so there is nothing that matches
    // it to remove.
    EXPECT_EQ(failureOf([&] { folder.remove(mismatched, bookmark); }), Code::profileChanged);
    // A link does stand under this profile's name, but it is not followed, and its target must
    // remain.
    EXPECT_EQ(failureOf([&] { folder.remove(linked, bookmark); }), Code::profileChanged);
    EXPECT_TRUE(QFile::exists(path + "/target.json"));

    // Rewritten by another computer since it was listed.
    NimboConfigurationProfile rewritten = upper;
    // The path stays the same and only the saved time differs, which is enough for removal of the
    // older copy to be refused.
    rewritten.savedAt += 1;
    rewritten.exportTo(named(upper, "NIMBRELLACONFIG"));
    EXPECT_EQ(failureOf([&] { folder.remove(upper, bookmark); }), Code::profileChanged);

    // Another folder connected meanwhile.
    defaults->setValue(NimboConfigurationFolder::kBookmarkKey, NimboConfigurationFolder::bookmark(TestSupport::scratchDirectory()));
    // The bookmark passed in is the one the profile was listed under. It must still be the
    // connected one, or a removal could reach into a different folder.
    EXPECT_EQ(failureOf([&] { folder.remove(rewritten, bookmark); }), Code::profileChanged);
    defaults->setValue(NimboConfigurationFolder::kBookmarkKey, bookmark);
    folder.remove(rewritten, bookmark);
    EXPECT_FALSE(QFile::exists(named(upper, "NIMBRELLACONFIG")));
    EXPECT_TRUE(folder.read().profiles.isEmpty());

    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(failureOf([&] { folder.read(); }), Code::system);
}

// Sync folders are often reached through a link: the picked link is followed
// once, while links inside the folder, or put in its place later, stay refused.
TEST(ConfigurationFolderFiles, AFolderPickedThroughALinkIsConnected)
{
    const QString scratch = TestSupport::scratchDirectory();
    const QString real = scratch + "/Drive/Nimbrella";
    ASSERT_TRUE(QDir().mkpath(real));
    const NimboConfigurationProfile kept = plainProfile("Kept");
    const NimboConfigurationProfile linked = plainProfile("Linked");
    kept.exportTo(real + '/' + kept.id.toString(QUuid::WithoutBraces).toUpper() + ".nimbrellaconfig");
    linked.exportTo(scratch + "/outside.json");
    ASSERT_TRUE(QFile::link(scratch + "/outside.json", real + '/' + linked.id.toString(QUuid::WithoutBraces) + ".nimbrellaconfig"));
    ASSERT_TRUE(QFile::link(real, scratch + "/Sync"));        // the folder itself
    ASSERT_TRUE(QFile::link(scratch + "/Drive", scratch + "/Cloud")); // a folder on the way
    ASSERT_TRUE(QFile::link(scratch + "/outside.json", scratch + "/FileLink"));
    ASSERT_TRUE(QFile::link(scratch + "/gone", scratch + "/Dangling"));

    // The scratch directory may itself lie behind a link, so the expected bookmark is the fully
    // resolved path in the file system's encoding.
    const QByteArray expected = QFile::encodeName(QFileInfo(real).canonicalFilePath());
    TestSupport::ExpectWarning link(QStringLiteral("skipped: not a plain file"));
    // The last spelling works only if ".." is collapsed as text before links are followed.
    // Resolved step by step, Sync leads to Drive/Nimbrella, ".." to Drive, and Drive/Sync does not
    // exist.
    for (const QString &picked : {scratch + "/Sync", scratch + "/Cloud/Nimbrella", scratch + "/Sync/../Sync/"}) {
        SCOPED_TRACE(picked.toStdString());
        auto defaults = TestSupport::freshDefaults();
        NimboConfigurationFolder folder(*defaults);
        const QByteArray bookmark = NimboConfigurationFolder::bookmark(picked);
        EXPECT_EQ(bookmark, expected);
        defaults->setValue(NimboConfigurationFolder::kBookmarkKey, bookmark);
        const NimboConfigurationFolder::Contents contents = folder.read();
        // The name comes from the resolved folder, not from the link that was picked.
        EXPECT_EQ(contents.name, "Nimbrella");
        ASSERT_EQ(contents.profiles.size(), 1);
        EXPECT_TRUE(contents.profiles[0] == kept);
        EXPECT_EQ(failureOf([&] { folder.remove(linked, bookmark); }), Code::profileChanged);
        EXPECT_TRUE(QFile::exists(scratch + "/outside.json"));
    }
    // One match is expected over three reads by three separate folder objects, so what has been
    // reported must be remembered outside the object.
    EXPECT_EQ(link.matches(), 1);
    // Links are followed before the kind is judged: one leading to a file is refused like the file
    // itself, and one leading nowhere is a system error.
    EXPECT_EQ(failureOf([&] { NimboConfigurationFolder::bookmark(scratch + "/FileLink"); }), Code::unsupportedScheme);
    EXPECT_EQ(failureOf([&] { NimboConfigurationFolder::bookmark(scratch + "/Dangling"); }), Code::system);

    // The connected folder replaced by a link: refused at the next read.
    auto defaults = TestSupport::freshDefaults();
    NimboConfigurationFolder folder(*defaults);
    defaults->setValue(NimboConfigurationFolder::kBookmarkKey, NimboConfigurationFolder::bookmark(scratch + "/Sync"));
    // The bookmark holds the resolved path, so the link has to replace the real folder and not
    // Sync. The profiles are still reachable through it; the read is refused because the path has
    // become a link.
    ASSERT_TRUE(QDir().rename(real, scratch + "/Drive/Moved"));
    ASSERT_TRUE(QFile::link(scratch + "/Drive/Moved", real));
    EXPECT_EQ(failureOf([&] { folder.read(); }), Code::unsupportedScheme);
}

// A folder kept in step by a network or cloud mount often belongs to another
// owner as the system sees it; it is read like any other.
TEST(ConfigurationFolderFiles, AFolderOfAnotherOwnerIsRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another owner needs root";
    const QString path = TestSupport::scratchDirectory() + "/Shared";
    ASSERT_TRUE(QDir().mkpath(path));
    const NimboConfigurationProfile profile = plainProfile("Shared");
    profile.exportTo(path + '/' + profile.id.toString(QUuid::WithoutBraces).toUpper() + ".nimbrellaconfig");
    // Only the folder changes hands, not the file in it. This happens before the bookmark is made,
    // so both connecting and reading meet the other owner.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    auto defaults = TestSupport::freshDefaults();
    NimboConfigurationFolder folder(*defaults);
    defaults->setValue(NimboConfigurationFolder::kBookmarkKey, NimboConfigurationFolder::bookmark(path));
    const NimboConfigurationFolder::Contents contents = folder.read();
    ASSERT_EQ(contents.profiles.size(), 1);
    EXPECT_TRUE(contents.profiles[0] == profile);
}
