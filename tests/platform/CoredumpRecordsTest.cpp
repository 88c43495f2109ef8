// systemd-coredump's records of this program, read as coredumpctl's text.
#include "platform/CoredumpRecords.h"
#include "support/FakeCoredumpctl.h"

#include <csignal>

#include <gtest/gtest.h>

namespace {

// As coredumpctl 252 prints it: newest last, other programs mixed in.
const QByteArray kList =
    R"([{"time":1797550711467715,"pid":4242,"uid":1000,"gid":1000,"sig":11,"corefile":"missing","exe":"/usr/bin/nimbrella","size":null},)"
    R"({"time":1797550712000001,"pid":99,"uid":1000,"gid":1000,"sig":6,"corefile":"present","exe":"/usr/bin/otherapp","size":4096},)"
    R"({"time":1797550725004466,"pid":4242,"uid":1000,"gid":1000,"sig":6,"corefile":"present","exe":"/opt/nimbrella/nimbrella","size":81920}])"
    "\n";

} // namespace

TEST(CoredumpRecords, ListsThisProgramsRecordsNewestFirst)
{
    struct Case {
        const char *what;
        bool installed;
        QByteArray output;
        int status;
        QList<qint64> times;
    };
    // kList holds three records, oldest first. The one of otherapp drops out and the other two
    // come back reversed. Their executables lie in different directories, so a match on one full
    // path would lose a record.
    const QList<Case> cases{
        {"records present", true, kList, 0, {1797550725004466, 1797550711467715}},
        {"none kept", true, {}, 1, {}},       // "No coredumps found." on stderr
        {"tool absent", false, {}, 0, {}},
        {"tool fails", true, kList, 1, {}},   // what it printed is not trusted
        {"not a list", true, "No journal files were found.\n", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCoredumpctl tool(c.installed);
        if (c.installed)
            tool.answerList(c.output, c.status);
        // Records are told apart by time, because both of this program's records in kList have the
        // pid 4242.
        QList<qint64> times;
        const QList<CoredumpRecords::Record> records = CoredumpRecords::list();
        for (const CoredumpRecords::Record &record : records)
            times << record.time;
        EXPECT_EQ(times, c.times);
        // Comparing with a list of one entry also proves that the tool ran exactly once. An absent
        // tool has no calls to compare.
        if (c.installed)
            EXPECT_EQ(tool.calls(), QStringList{QStringLiteral("--no-pager --json=short list")});
    }

    FakeCoredumpctl tool;
    tool.answerList(kList);
    // value(0) gives a default record when the list is empty, so a failure shows in the checks
    // below instead of as an out-of-range access.
    const CoredumpRecords::Record newest = CoredumpRecords::list().value(0);
    EXPECT_EQ(newest.pid, 4242);
    EXPECT_EQ(newest.executable, QStringLiteral("/opt/nimbrella/nimbrella"));
    EXPECT_EQ(newest.signalName(), QStringLiteral("SIGABRT"));
}

TEST(CoredumpRecords, InfoIsTheTextOfThatOneRecord)
{
    // A pid can come up again, as 4242 does in kList, so the time has to pick the record.
    // 1797550711467715 microseconds become 1797550711.467715 for both --since and --until, which
    // narrows the search to that one entry.
    const CoredumpRecords::Record record{4242, 1797550711467715, SIGSEGV, QStringLiteral("/usr/bin/nimbrella")};
    const QByteArray text = "           PID: 4242 (nimbrella)\n        Signal: 11 (SEGV)\n";
    struct Case {
        const char *what;
        bool installed;
        QByteArray output;
        int status;
        qint64 limit;
        // Empty when there is no usable text. A failed tool, too long an output, a blank line and
        // bytes that are not UTF-8 all end there, with no partial text handed back.
        std::optional<QString> expected;
    };
    // The limit is inclusive: an output of text.size() passes whole, while a limit one lower gives
    // nothing rather than a shortened text.
    const QList<Case> cases{
        {"described", true, text, 0, 2000000, QString::fromUtf8(text)},
        {"exactly at the limit", true, text, 0, text.size(), QString::fromUtf8(text)},
        {"over the limit", true, text, 0, text.size() - 1, std::nullopt},
        {"record gone", true, {}, 1, 2000000, std::nullopt},
        {"tool fails after printing", true, text, 1, 2000000, std::nullopt},
        {"tool absent", false, {}, 0, 2000000, std::nullopt},
        {"empty", true, "\n", 0, 2000000, std::nullopt},
        {"not UTF-8", true, "PID: \xff\xfe\n", 0, 2000000, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCoredumpctl tool(c.installed);
        if (c.installed)
            tool.answerInfo(c.output, c.status);
        EXPECT_EQ(CoredumpRecords::info(record, c.limit), c.expected);
        // The pid and the entry's own microsecond as separate arguments.
        if (c.installed)
            EXPECT_EQ(tool.calls(), QStringList{QStringLiteral(
                                        "--no-pager --since=@1797550711.467715 --until=@1797550711.467715 info 4242")});
    }
    // A default record names no crash, so no text may come back however large the limit is.
    EXPECT_FALSE(CoredumpRecords::info({}, 2000000));
}
