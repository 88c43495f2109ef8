/*
 * Exercises secret storage on real files and the wiping of passwords in memory. The store tests
 * write, read and remove one service and account pair, then look at the disk directly for file
 * modes and leftovers, so they check what the store leaves behind as well as what it returns.
 * Their steps build on each other: each call starts from the file state the previous one left. The
 * wipe test uses byte arrays alone and needs no folder.
 */
#include "platform/FileSecretStore.h"
#include "platform/OwnerAuthentication.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using Status = SecretStore::Status;

TEST(FileSecretStore, KeepsEachItemInAnOwnerOnlyFileAndTrustsNoOtherFile)
{
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/secrets");
    FileSecretStore store(folder);
    EXPECT_EQ(store.read(QStringLiteral("svc"), QStringLiteral("acct")).status, Status::notFound);
    ASSERT_EQ(store.write(QStringLiteral("svc"), QStringLiteral("acct"), "record"), Status::ok);
    EXPECT_EQ(TestSupport::fileMode(folder), 0700);
    const QString path = store.pathFor(QStringLiteral("svc"), QStringLiteral("acct"));
    EXPECT_EQ(TestSupport::fileMode(path), 0600);
    const auto read = store.read(QStringLiteral("svc"), QStringLiteral("acct"));
    EXPECT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.data, QByteArray("record"));
    ASSERT_EQ(store.write(QStringLiteral("svc"), QStringLiteral("acct"), "second"), Status::ok);
    EXPECT_EQ(store.read(QStringLiteral("svc"), QStringLiteral("acct")).data, QByteArray("second"));

    // A file others could have written is not believed.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The mode is now 0604. One extra bit for others turns a readable item into failed, not
    // notFound, although its bytes are unchanged.
    EXPECT_EQ(store.read(QStringLiteral("svc"), QStringLiteral("acct")).status, Status::failed);

    // Names that could leave the folder are refused.
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral(".hidden"), QString()})
        EXPECT_EQ(store.write(bad, QStringLiteral("acct"), "x"), Status::failed) << bad.toStdString();

    // The file still has the loosened mode here, so removal works where reading is refused.
    EXPECT_EQ(store.remove(QStringLiteral("svc"), QStringLiteral("acct")), Status::ok);
    EXPECT_EQ(store.remove(QStringLiteral("svc"), QStringLiteral("acct")), Status::notFound);
    EXPECT_EQ(SecretStore::code(Status::notFound), -25300);
    EXPECT_EQ(SecretStore::code(Status::ok), 0);
}

// A write killed half-way leaves a copy of the secret beside the item; it
// goes when the item is next used, and another item's file stays.
TEST(FileSecretStore, CopiesLeftByAKilledWriteGoWhenTheItemIsUsed)
{
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/secrets");
    QDir().mkpath(folder);
    // The first name is the item's own file name plus a dot and a suffix. The second merely starts
    // with the same characters, so a cleanup that matched "svc.acct" as a bare prefix would delete
    // both.
    const QString stale = folder + QStringLiteral("/svc.acct.Ab12Cd"), other = folder + QStringLiteral("/svc.acct2");
    for (const QString &path : {stale, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    FileSecretStore store(folder);
    // A read alone sets off the cleanup, and the leftover is not taken for the item itself.
    EXPECT_EQ(store.read(QStringLiteral("svc"), QStringLiteral("acct")).status, Status::notFound);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(other));
}

TEST(OwnerAuthentication, WipeLeavesNothingBehindAndSparesASharedCopy)
{
    QByteArray password("hunter22");
    OwnerAuthentication::wipe(password);
    EXPECT_TRUE(password.isEmpty());
    // QByteArray copies share one buffer until one is changed. Overwriting that buffer without
    // detaching would also destroy the original.
    QByteArray original("hunter22"), shared = original;
    OwnerAuthentication::wipe(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(original, QByteArray("hunter22"));
}
