#include "platform/AtomicFile.h"
#include "platform/LockFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(AtomicFile, ReplacesWholeFileWithRequestedMode)
{
    const QString dir = TestSupport::scratchDirectory() + QStringLiteral("/a/b");
    ASSERT_TRUE(AtomicFile::ensureDirectory(dir, 0700));
    EXPECT_EQ(TestSupport::fileMode(dir), 0700);
    const QString path = dir + QStringLiteral("/f.json");
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    const auto read = AtomicFile::read(path, 100);
    EXPECT_TRUE(read.exists);
    EXPECT_EQ(read.data, QByteArray("second"));
    EXPECT_EQ(TestSupport::fileMode(path), 0600);

    QString error;
    EXPECT_FALSE(AtomicFile::write(dir + QStringLiteral("/missing/f"), "x", 0600, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AtomicFile, ReadIsBoundedAndTellsOversize)
{
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/big");
    ASSERT_TRUE(AtomicFile::write(path, QByteArray(11, 'x')));
    EXPECT_TRUE(AtomicFile::read(path, 10).tooLarge);
    EXPECT_TRUE(AtomicFile::read(path, 10).data.isEmpty());
    EXPECT_FALSE(AtomicFile::read(path, 11).tooLarge);
    EXPECT_FALSE(AtomicFile::read(path + QStringLiteral(".none"), 10).exists);
}

TEST(AtomicFile, ReadDoesNotFollowSymbolicLinks)
{
    const QString dir = TestSupport::scratchDirectory();
    ASSERT_TRUE(AtomicFile::write(dir + QStringLiteral("/target"), "secret"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/target"), dir + QStringLiteral("/link")));
    const auto read = AtomicFile::read(dir + QStringLiteral("/link"), 100);
    EXPECT_TRUE(read.data.isEmpty());
    EXPECT_FALSE(read.error.isEmpty());
}

TEST(LockFile, SecondExclusiveLockIsRefusedUntilTheFirstIsReleased)
{
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/x.lock");
    auto first = std::make_unique<LockFile>(path);
    ASSERT_TRUE(first->isLocked());
    LockFile second(path, LockFile::Mode::TryOnce);
    EXPECT_FALSE(second.isLocked());
    first.reset();
    LockFile third(path, LockFile::Mode::TryOnce);
    EXPECT_TRUE(third.isLocked());
}
