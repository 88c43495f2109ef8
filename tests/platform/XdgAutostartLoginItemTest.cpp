/*
 * Checks how a login item is kept as a desktop entry in an autostart folder: first the text of its
 * Exec value, then the life of the file as the item is switched on and off, and last the tidying
 * of leftovers. The file tests work in a scratch folder, and the status is read back after the
 * changes to confirm them.
 */
#include "platform/linux/XdgAutostartLoginItem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(XdgAutostartLoginItem, ExecQuotesReservedCharactersAndEscapesTheString)
{
    struct Case
    {
        QString argument, exec;
    };
    // Two layers of escaping add up: the single backslash in a\b becomes two inside the quotes and
    // four after the string escape. A space or an apostrophe calls for quotes but no backslash,
    // and a percent sign is doubled without needing quotes.
    const QList<Case> cases{
        {QStringLiteral("/usr/bin/nimbrella"), QStringLiteral("/usr/bin/nimbrella")},
        {QStringLiteral("/opt/My Apps/nimbrella"), QStringLiteral("\"/opt/My Apps/nimbrella\"")},
        // Inside quotes " ` $ \ take a backslash, which the string escape doubles.
        {QStringLiteral("/opt/say \"hi\"/nimbrella"), QStringLiteral("\"/opt/say \\\\\"hi\\\\\"/nimbrella\"")},
        {QStringLiteral("/opt/$HOME`x`/n"), QStringLiteral("\"/opt/\\\\$HOME\\\\`x\\\\`/n\"")},
        {QStringLiteral("/opt/a\\b/n"), QStringLiteral("\"/opt/a\\\\\\\\b/n\"")},
        {QStringLiteral("/opt/Tom's/n"), QStringLiteral("\"/opt/Tom's/n\"")},
        {QStringLiteral("/opt/100%/n"), QStringLiteral("/opt/100%%/n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::execValue({c.argument}), c.exec) << c.argument.toStdString();
    // A line break has no form in the value, so a path holding one yields no value at all.
    EXPECT_FALSE(XdgAutostartLoginItem::execValue({QStringLiteral("/opt/a\nb")}));
}

TEST(XdgAutostartLoginItem, OnWritesAValidEntryAndOffRemovesIt)
{
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/config/autostart");
    // The space, the quotes and the dollar sign put the escaping above to the test in a real file.
    XdgAutostartLoginItem item(folder, QStringLiteral("/opt/My \"Nimbrella\" $1/nimbrella"));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    // Neither bit may be set for other users: a mode of 0640 passes, 0644 does not.
    EXPECT_EQ(QFileInfo(item.entryPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Where the validator is not installed, this check is left out and the rest still runs.
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {item.entryPath()});
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    // Switching off what is already off counts as success.
    EXPECT_TRUE(item.setEnabled(false));

    // Without a path to start there is nothing to register.
    XdgAutostartLoginItem unknown(folder, QString());
    EXPECT_EQ(unknown.status(), LoginItem::Status::notFound);
    EXPECT_FALSE(unknown.setEnabled(true));
}

// A write killed half-way leaves a copy of the entry beside it; it goes when
// the item is next looked at, and other programs' entries stay.
TEST(XdgAutostartLoginItem, CopiesLeftByAKilledWriteGo)
{
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/config/autostart");
    QDir().mkpath(folder);
    // Both names end in the same suffix and differ in the entry they were copied from, so matching
    // on the suffix alone would fail the test.
    const QString stale = folder + QStringLiteral("/local.prototype.nimbrella.desktop.Xy12Zw"),
                  other = folder + QStringLiteral("/other.desktop.Xy12Zw");
    for (const QString &path : {stale, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\n");
    }
    XdgAutostartLoginItem item(folder, QStringLiteral("/opt/nimbrella"));
    // This call does the tidying, so it has to come before the two checks below. The leftover copy
    // does not count as a registration.
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(other));
}
