/*
 * Checks that AppPaths::isolate() refuses unusable suite names without moving anything, then that
 * a good name moves the runtime and Application Support paths into a new private folder. The order
 * matters: the refusals are tried while the paths are still the user's.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// The run's runtime entries and Application Support move into a private
// folder of their own, named after the suite; the user's stay where they were.
TEST(SelfCheckIsolation, RuntimeAndApplicationSupportMoveIntoThePrivateFolderOfTheSuite)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // XDG asks for a runtime folder that only its owner can access, hence 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Read before isolate(), since the same call afterwards gives the private path.
    const QString userSupport = AppPaths::applicationSupport();

    for (const char *unusable : {"", "../escape", ".hidden", "a/b"})
        EXPECT_FALSE(AppPaths::isolate(QString::fromLatin1(unusable))) << unusable;
    // The four refused names left the runtime path as it was.
    EXPECT_EQ(AppPaths::runtime(), QDir::cleanPath(runtime.path()));

    ASSERT_TRUE(AppPaths::isolate(QStringLiteral("suite.for.test")));
    const QString folder = AppPaths::runtime();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir::cleanPath(runtime.path()));
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QLatin1String("nimbrella-self-check.")));
    EXPECT_EQ(AppPaths::applicationSupport(), folder + QStringLiteral("/Application Support"));
    EXPECT_NE(AppPaths::applicationSupport(), userSupport);
    for (const QString &path : {folder, AppPaths::applicationSupport()}) {
        struct stat info{};
        // lstat doesn't follow links, so a symbolic link in a folder's place would show its own
        // mode, 0777 on Linux, and fail the check below.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << qPrintable(path);
    }
}
