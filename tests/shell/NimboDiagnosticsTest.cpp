/*
 * Drives the diagnostics log through its public calls and then looks at what landed on disk: the
 * JSON array in events.json, the session marker beside it, the file modes and whatever was set
 * aside. The fixture's clock and paths are plain members, so a test can move time under an open
 * log, or change the paths before it calls open(). The log may hold a write back, so tests call
 * flush(), or let the log be destroyed, before they rely on the file. The report text and the
 * rules for attached crash files are covered at the end.
 */
#include "main/shell/NimboDiagnostics.h"
#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <functional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Event = NimboDiagnostics::Event;
using Entry = NimboDiagnostics::Entry;

namespace {

// Holds the paths and the clock for one test. SetUp only composes the path strings; a test that
// needs the Diagnostics folder before the log has made it calls ensureDirectory itself.
class DiagnosticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = TestSupport::scratchDirectory() + QStringLiteral("/Diagnostics");
        path = dir + QStringLiteral("/events.json");
    }
    std::unique_ptr<NimboDiagnostics> open()
    {
        // The path is taken as it is at this call, while the lambda reads `now` each time it runs,
        // so advancing the member advances time for a log that is already open. The lambda holds
        // `this`, so the log must not outlive the fixture.
        return std::make_unique<NimboDiagnostics>(path, [this] { return now; });
    }
    // Reads the file afresh on each call. A missing file and text that is no JSON array both give
    // an empty array, so a size of 0 does not tell the two apart.
    QJsonArray fileArray() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    QString dir, path;
    // A fixed instant in UTC, so that timestamps can be compared as literal text whatever the zone
    // of the machine.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
};

} // namespace

// Entry::make takes its optional fields in a fixed order: count, status code, mode, operation,
// failure. It keeps a field only for events that carry it, and holds the count within 0 to 100:
// for restStarted 250 becomes 100 and -3 becomes 0, while restTimedOut loses its 5 altogether. The
// status code is not clamped that way, so -7 stays -7.
TEST(DiagnosticsEntry, NormalisesFieldsPerEvent)
{
    const QDateTime t = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(Entry::make(t, Event::restStarted, 250).count, 100);
    EXPECT_EQ(Entry::make(t, Event::restStarted, -3).count, 0);
    EXPECT_FALSE(Entry::make(t, Event::restTimedOut, 5).count.has_value());
    EXPECT_EQ(Entry::make(t, Event::updateError, {}, -7).statusCode, -7);
    EXPECT_FALSE(Entry::make(t, Event::restStarted, 1, 9).statusCode.has_value());
    EXPECT_EQ(Entry::make(t, Event::modeChanged, {}, {}, NimboDiagnostics::Mode::meeting).mode, NimboDiagnostics::Mode::meeting);
    EXPECT_FALSE(Entry::make(t, Event::restEnded, {}, {}, NimboDiagnostics::Mode::meeting).mode.has_value());

    // Leaves the three earlier fields empty and varies only the operation name, with a failure
    // text that is accepted.
    const auto failed = [&](const QString &op) {
        return Entry::make(t, Event::automationRequestFailed, {}, {}, {}, op, QStringLiteral("unavailable"));
    };
    EXPECT_EQ(failed(QStringLiteral("get_status")).operation, QStringLiteral("get_status"));
    EXPECT_EQ(failed(QStringLiteral("get_status")).failure, QStringLiteral("unavailable"));
    // A name is kept whole or dropped, never trimmed or lower-cased. Lower-case letters and
    // underscores pass, and digits too, as the op_0 style names of the flood test show; 64
    // characters is the longest accepted length and 65 is refused.
    for (const QString &bad : {QStringLiteral("Get_status"), QStringLiteral("get-status"), QStringLiteral(""), QStringLiteral("a.b"),
                               QStringLiteral("状态"), QString(65, QLatin1Char('a'))})
        EXPECT_FALSE(failed(bad).operation.has_value()) << bad.toStdString();
    EXPECT_TRUE(failed(QString(64, QLatin1Char('a'))).operation.has_value());
    EXPECT_FALSE(Entry::make(t, Event::restEnded, {}, {}, {}, QStringLiteral("x")).operation.has_value());
}

TEST_F(DiagnosticsTest, WritesCompactArrayWithOwnerOnlyPermissions)
{
    auto log = open();
    log->record(Event::restStarted, 2);
    // Forces out a write that record() may have put off; the file and folder modes below can only
    // be read once both exist.
    log->flush();
    const QJsonArray array = fileArray();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject o = array.first().toObject();
    EXPECT_EQ(o.value(QStringLiteral("event")).toString(), QStringLiteral("restStarted"));
    EXPECT_EQ(o.value(QStringLiteral("count")).toInt(), 2);
    EXPECT_EQ(o.value(QStringLiteral("timestamp")).toString(), QStringLiteral("2026-03-01T12:00:00Z"));
    // A field without a value is left out of the object, not written as null.
    EXPECT_FALSE(o.contains(QStringLiteral("statusCode")));
    // Owner read and write for the file, and owner access alone for the folder that the log had to
    // create here.
    EXPECT_EQ(TestSupport::fileMode(path), 0600);
    EXPECT_EQ(TestSupport::fileMode(dir), 0700);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains('\n'));
}

TEST_F(DiagnosticsTest, KeepsTheLastHundredOfTheLastFourteenDays)
{
    auto log = open();
    log->record(Event::restTimedOut);
    // One second past 14 days, so the restTimedOut entry goes by its age, and the 101 entries
    // below compete for the 100 places by themselves.
    now = now.addSecs(14 * 24 * 3600 + 1);
    // The count doubles as a label that stays within 0 to 100. The entry for i = 0 is pushed out,
    // i = 1 becomes the first with count 1, and i = 100 comes last with 100 % 100 = 0.
    for (int i = 0; i < 101; ++i)
        log->record(Event::restStarted, i % 100);
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 100);
    EXPECT_EQ(entries.first().count, 1); // the oldest of the 101 went
    EXPECT_EQ(entries.last().count, 0);
    // The test calls no flush() here: by the time entries() has returned, the file must hold the
    // same 100 entries.
    EXPECT_EQ(fileArray().size(), 100);
}

TEST_F(DiagnosticsTest, SessionMarkerTurnsAnInterruptedRunIntoAnEvent)
{
    {
        // The inner scope destroys the log without endSession(). Destruction alone must leave the
        // marker file behind, since that file is what the next start goes by.
        auto first = open();
        first->startSession();
        first->flush();
        EXPECT_TRUE(QFileInfo::exists(first->markerPath()));
        // No endSession: the process "crashed".
    }
    auto second = open();
    now = now.addSecs(60);
    second->startSession();
    auto entries = second->entries();
    // The three are the first run's sessionStarted, then previousSessionInterrupted and the new
    // sessionStarted.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].event, Event::previousSessionInterrupted);
    EXPECT_EQ(entries[2].event, Event::sessionStarted);
    // The interruption is stamped with the time it was found, 12:01 here. When the earlier run
    // really stopped is not known.
    EXPECT_EQ(entries[1].timestamp, entries[2].timestamp);

    second->endSession();
    EXPECT_FALSE(QFileInfo::exists(second->markerPath()));
    // Read without a flush(): endSession() has to put its last entry on disk by itself, as the
    // process is about to go.
    EXPECT_EQ(fileArray().last().toObject().value(QStringLiteral("event")).toString(), QStringLiteral("appExited"));

    auto third = open();
    third->startSession();
    entries = third->entries();
    EXPECT_EQ(entries.last().event, Event::sessionStarted);
    // After a proper end the entry before the new sessionStarted is still appExited, so no
    // interruption was slipped in between.
    EXPECT_EQ(entries[entries.size() - 2].event, Event::appExited);
}

TEST_F(DiagnosticsTest, CorruptOrOversizedFileIsDisregardedAndKeptAside)
{
    ASSERT_TRUE(AtomicFile::ensureDirectory(dir));
    // The array is cut off in the middle of its first object, as a torn write would leave it.
    ASSERT_TRUE(AtomicFile::write(path, "[{\"event\":\"restStarted\""));
    TestSupport::ExpectWarning said(QStringLiteral("^Diagnostics log .* could not be read .*; kept aside as .*unreadable"));
    auto log = open();
    log->record(Event::restEnded, 1);
    log->flush();
    // Only the new restEnded is there; nothing is salvaged from the broken text, which survives
    // under the .unreadable name.
    EXPECT_EQ(fileArray().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".unreadable")));

    // One element of an unknown event disregards the whole file.
    ASSERT_TRUE(AtomicFile::write(path, "[{\"timestamp\":\"2026-03-01T11:00:00Z\",\"event\":\"restEnded\"},{\"timestamp\":\"2026-03-01T11:00:00Z\",\"event\":\"nope\"}]"));
    EXPECT_TRUE(open()->entries().isEmpty());

    // One byte over the limit, and blank throughout, so no event could be found in it at any size.
    ASSERT_TRUE(AtomicFile::write(path, QByteArray(NimboDiagnostics::kMaxFileBytes + 1, ' ')));
    EXPECT_TRUE(open()->entries().isEmpty());
    // One warning for each file that was turned down: the cut-off array, the unknown event and the
    // oversized file.
    EXPECT_EQ(said.matches(), 3);
}

TEST_F(DiagnosticsTest, WhatCannotBeReadIsKeptAsideNotReplaced)
{
    ASSERT_TRUE(AtomicFile::ensureDirectory(dir));
    const QString target = dir + QStringLiteral("/elsewhere.json");
    ASSERT_TRUE(AtomicFile::write(target, "[]"));
    const QByteArray oversized(NimboDiagnostics::kMaxFileBytes + 1, ' ');
    // Each case puts something that is no readable log at the log's own path, and has a check that
    // this very thing, with its content or its kind, turns up under the set-aside name. The
    // lambdas capture locals by reference, which is fine as they run inside this test only.
    const struct
    {
        const char *name;
        std::function<bool()> make;
        std::function<bool(const QString &)> isKept;
    } cases[] = {
        {"too large", [&] { return AtomicFile::write(path, oversized); },
         [&](const QString &aside) { return AtomicFile::read(aside, oversized.size()).data == oversized; }},
        {"a link", [&] { return QFile::link(target, path); },
         [&](const QString &aside) { return QFileInfo(aside).symLinkTarget() == target; }},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         [&](const QString &aside) {
             struct stat info {};
             // lstat looks at the directory entry itself. Opening a pipe for reading would block
             // until a writer came along.
             return ::lstat(QFile::encodeName(aside).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
         }},
    };
    TestSupport::ExpectWarning said(QStringLiteral("^Diagnostics log .* could not be read"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, the set-aside copy included. QDir::System is needed
        // because Qt does not list pipes without it, and the pattern spares elsewhere.json, which
        // the link case points to.
        for (const QString &name : QDir(dir).entryList({QStringLiteral("events.json*")}, QDir::AllEntries | QDir::System))
            ASSERT_TRUE(QFile::remove(dir + QLatin1Char('/') + name));
        ASSERT_TRUE(c.make());
        auto log = open();
        log->record(Event::restEnded, 1);
        log->flush();
        EXPECT_EQ(fileArray().size(), 1);
        // isFile() follows a symbolic link to its target, so the link has to be ruled out
        // separately to show that a real file now stands at the path.
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_TRUE(c.isKept(path + QStringLiteral(".unreadable")));
    }
    // Had the log written through the link, the target would hold the new event in place of its
    // two bytes.
    EXPECT_EQ(AtomicFile::read(target, 10).data, QByteArray("[]"));
}

TEST_F(DiagnosticsTest, ReadingBackNormalisesHandEditedEntries)
{
    ASSERT_TRUE(AtomicFile::ensureDirectory(dir));
    ASSERT_TRUE(AtomicFile::write(path, "[{\"timestamp\":\"2026-03-01T11:00:00Z\",\"event\":\"restStarted\",\"count\":500,\"mode\":\"meeting\"}]"));
    // A value outside its field's rule does not reject the file, unlike an unknown event. It
    // passes through the same rules as a new entry: 500 becomes 100, and the mode is dropped
    // because restStarted carries none.
    const auto entries = open()->entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().count, 100);
    EXPECT_FALSE(entries.first().mode.has_value());
}

TEST_F(DiagnosticsTest, WithoutALogFileRecordingStaysInMemory)
{
    // An empty path means no file and no marker. The session calls still record, so the three
    // entries are sessionStarted, restStarted and appExited.
    NimboDiagnostics log(QString(), [this] { return now; });
    log.startSession();
    log.record(Event::restStarted, 1);
    log.endSession();
    EXPECT_EQ(log.entries().size(), 3);
    EXPECT_TRUE(log.markerPath().isEmpty());
}

// Counts the files renamed into place in one folder, that is completed
// atomic writes.
class WriteCounter
{
public:
    // The counter sees only what happens after it was made, so it has to exist before the log's
    // first write, and the folder before the counter. IN_NONBLOCK makes a read of an empty queue
    // return at once, which ends the loop in writesOf.
    explicit WriteCounter(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // IN_MOVED_TO reports the final name of a rename. Creating or filling a temporary file
        // raises no such event, so one completed write counts once.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~WriteCounter() { ::close(m_fd); }
    // Drains the queue and adds to a running total, so a later call with the same name returns the
    // sum so far. Events for other names are consumed as well, so one counter can follow only one
    // name.
    int writesOf(const char *name)
    {
        // The bytes are read as inotify_event structures, which need that type's alignment.
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && qstrcmp(event->name, name) == 0)
                    ++m_count;
                // Records vary in length: a fixed header, then len bytes of name with its padding.
                // One read can return many of them, and a step by the header alone would land
                // inside a name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

TEST_F(DiagnosticsTest, AFloodOfEventsCostsAFewWritesAndLosesNothing)
{
    ASSERT_TRUE(AtomicFile::ensureDirectory(dir));
    WriteCounter counter(dir);
    auto log = open();
    constexpr int kFlood = 5000;
    for (int i = 0; i < kFlood; ++i)
        log->record(Event::automationRequestFailed, {}, {}, {}, QStringLiteral("op_%1").arg(i), QStringLiteral("invalid_arguments"));
    // Brings the last held-back entries to disk before the writes are counted and the file is
    // read.
    log->flush();
    // One write when the flood starts, about one a second while it lasts and
    // one for the flush; each of them used to be a write of its own.
    EXPECT_LT(counter.writesOf("events.json"), 10);
    const QJsonArray array = fileArray();
    // Fewer writes must not mean older content: the file holds the newest kMaxEntries, ending with
    // op_4999.
    ASSERT_EQ(array.size(), NimboDiagnostics::kMaxEntries);
    EXPECT_EQ(array.last().toObject().value(QStringLiteral("operation")).toString(), QStringLiteral("op_%1").arg(kFlood - 1));

    // What is recorded right before the log ends reaches the disk.
    log->record(Event::restTimedOut);
    // Destroys the log with one entry just recorded and no flush() called, so the destructor has
    // to write it.
    log.reset();
    EXPECT_EQ(fileArray().last().toObject().value(QStringLiteral("event")).toString(), QStringLiteral("restTimedOut"));
}

TEST_F(DiagnosticsTest, NumbersOutsideTheirRangeFailTheReadBeforeAnyConversion)
{
    ASSERT_TRUE(AtomicFile::ensureDirectory(dir));
    TestSupport::ExpectWarning said(QStringLiteral("^Diagnostics log .* could not be read \\(not a log of events\\); kept aside"));
    // The first two values are far outside any integer type used here, 3000000000 is above
    // INT32_MAX, and 2147483648 is just one above it. In C++ converting a double that does not fit
    // is undefined, so the range must be tested first. Such a count therefore fails the whole
    // read, where 500 is merely cut to 100.
    for (const char *field : {"\"count\":1e30", "\"count\":-1e300", "\"statusCode\":3000000000", "\"count\":2147483648"}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(AtomicFile::write(path, QByteArray("[{\"timestamp\":\"2026-03-01T11:00:00Z\",\"event\":\"restStarted\",") + field + "}]"));
        EXPECT_TRUE(open()->entries().isEmpty());
    }
    EXPECT_EQ(said.matches(), 4);
    // The lowest 32-bit value is still inside the range. The event has to be updateError, since
    // restStarted would drop its status code.
    ASSERT_TRUE(AtomicFile::write(path, "[{\"timestamp\":\"2026-03-01T11:00:00Z\",\"event\":\"updateError\",\"statusCode\":-2147483648}]"));
    const auto entries = open()->entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().statusCode, INT32_MIN);
}

TEST_F(DiagnosticsTest, FoldersAreOwnerOnlyAndStaleTemporariesGoAtStart)
{
    // The log's folder sits two levels inside a folder that exists.
    const QString data = TestSupport::scratchDirectory();
    // Both members are replaced before open(), which reads the path when it is called.
    dir = data + QStringLiteral("/local.prototype.nimbrella/Diagnostics");
    path = dir + QStringLiteral("/events.json");
    // Under this mask a folder made with default permissions would get 0755, so finding 0700 below
    // shows that the mode was asked for explicitly, on the outer new folder as well as the inner
    // one. The mask belongs to the whole process, which is why the old one is put back.
    const mode_t previous = ::umask(022);
    {
        auto log = open();
        log->startSession();
        log->flush();
    }
    ::umask(previous);
    EXPECT_EQ(TestSupport::fileMode(data + QStringLiteral("/local.prototype.nimbrella")), 0700);
    EXPECT_EQ(TestSupport::fileMode(dir), 0700);

    // A run killed while writing leaves its temporary files.
    for (const QString &name : {QStringLiteral("events.json.kIlLd1"), QStringLiteral("session-open.kIlLd2")})
        ASSERT_TRUE(AtomicFile::write(dir + QLatin1Char('/') + name, "partial"));
    auto log = open();
    log->startSession();
    log->flush();
    // The two names with an extra suffix are gone. session-open stays, because the session started
    // just above has not ended.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{QStringLiteral("events.json"), QStringLiteral("session-open")}));
}

// ---- The report document and its attachment ----------------------------------

TEST_F(DiagnosticsTest, ReportCarriesSortedKeysVersionsSnapshotAndEvents)
{
    auto log = open();
    NimboDiagnostics::Snapshot snapshot;
    // Deliberately above 100, to show further down that the report limits the display count as an
    // entry limits its count.
    snapshot.displayCount = 140;
    snapshot.mode = NimboDiagnostics::Mode::meeting;
    snapshot.isResting = true;
    snapshot.restoreVerificationEnabled = false;

    // An empty log, and versions that are not plain digits and dots.
    QString text = log->reportText(snapshot, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2.3-beta")},
                                              {QStringLiteral("CFBundleVersion"), QString()}});
    ASSERT_TRUE(text.endsWith(QLatin1String("}\n")));
    QJsonObject report = QJsonDocument::fromJson(text.toUtf8()).object();
    // Neither appVersion nor appBuild is among the keys: a version that fails the rule leaves its
    // key out, and the report is still made.
    EXPECT_EQ(report.keys(), (QStringList{"architecture", "formatVersion", "generatedAt", "macOSVersion",
                                          "recentEvents", "snapshot"}));
    EXPECT_EQ(report.value("recentEvents").toArray().size(), 0);
    EXPECT_EQ(report.value("formatVersion").toInt(), 1);
    EXPECT_EQ(report.value("generatedAt").toString(), QStringLiteral("2026-03-01T12:00:00Z"));
    // The key must hold three dotted numbers on whatever system the test runs, so only the shape
    // is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(report.value("macOSVersion").toString()).hasMatch());
    // Keys in the text appear in sorted order at every level.
    EXPECT_LT(text.indexOf(QLatin1String("\"architecture\"")), text.indexOf(QLatin1String("\"formatVersion\"")));
    // Compared by position in the raw text, since a parsed QJsonObject returns its keys sorted
    // whatever order they were written in.
    EXPECT_LT(text.indexOf(QLatin1String("\"displayCount\"")), text.indexOf(QLatin1String("\"isPreviewing\"")));

    const QJsonObject shot = report.value("snapshot").toObject();
    // isPreviewing was not set above and is listed all the same: the snapshot writes its fields
    // even when they have their default value.
    EXPECT_EQ(shot.keys(), (QStringList{"displayCount", "isPreviewing", "isResting", "mode", "restoreVerificationEnabled"}));
    EXPECT_EQ(shot.value("displayCount").toInt(), 100);
    EXPECT_EQ(shot.value("mode").toString(), QStringLiteral("meeting"));

    // With events and plain versions.
    log->record(Event::restStarted, 2);
    text = log->reportText(snapshot, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2.3")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("42")}});
    report = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(report.value("appVersion").toString(), QStringLiteral("1.2.3"));
    EXPECT_EQ(report.value("appBuild").toString(), QStringLiteral("42"));
    ASSERT_EQ(report.value("recentEvents").toArray().size(), 1);
    EXPECT_EQ(report.value("recentEvents").toArray().at(0).toObject().value("event").toString(), QStringLiteral("restStarted"));
}

TEST(DiagnosticsReport, VersionRule)
{
    // Accepted is a string of digits and dots, up to 40 characters, handed back unchanged.
    // Letters, a hyphen, 41 characters or nothing at all give no value, and neither does a
    // QVariant holding the number 123, because the type counts too.
    EXPECT_EQ(NimboDiagnostics::bundleVersion(QStringLiteral("1.2.3")), QStringLiteral("1.2.3"));
    EXPECT_EQ(NimboDiagnostics::bundleVersion(QString(40, QLatin1Char('9'))), QString(40, QLatin1Char('9')));
    for (const QVariant &bad : {QVariant(QString()), QVariant(QStringLiteral("1.2.3-beta")), QVariant(QStringLiteral("v1")),
                                QVariant(QString(41, QLatin1Char('1'))), QVariant(123)})
        EXPECT_FALSE(NimboDiagnostics::bundleVersion(bad)) << bad.toString().toStdString();
}

TEST(DiagnosticsAttachment, OnlyThisProgramsRegularSmallTextReports)
{
    const QString dir = TestSupport::scratchDirectory();
    // Creates the file and returns its path, so that a case can be written in one expression.
    auto write = [&dir](const QString &name, const QByteArray &bytes) {
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    using Error = NimboDiagnostics::AttachmentError;
    // Exactly the limit, which is still accepted; the refused list adds one byte to it.
    const QByteArray exact(NimboDiagnostics::kMaxAttachmentBytes, 'a');

    const QString good = write(QStringLiteral("Nimbrella-2026-03-01.ips"), "crashed\n");
    EXPECT_EQ(NimboDiagnostics::readAttachment(good).text, QStringLiteral("crashed\n"));
    // The name is matched without regard to case.
    EXPECT_EQ(NimboDiagnostics::readAttachment(write(QStringLiteral("NIMBRELLA.CRASH"), exact)).text->size(), exact.size());
    // apport's record of the program.
    EXPECT_TRUE(NimboDiagnostics::readAttachment(write(QStringLiteral("_usr_bin_nimbrella.1000.crash"), "x")).text);

    // The link points to the report accepted above, so it can only be refused for being a link.
    const QString link = dir + QStringLiteral("/nimbrella-link.crash");
    ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), QFile::encodeName(link).constData()), 0);
    const QString folder = dir + QStringLiteral("/nimbrella-folder.spin");
    ASSERT_TRUE(QDir().mkpath(folder));
    // No one ever writes to this pipe. An open that waits for a writer would hang the test here.
    const QString fifo = dir + QStringLiteral("/nimbrella-fifo.hang");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The three errors show what is judged: a name or ending that does not belong gives
    // unsupported, a fitting name with the wrong kind of file or content gives corrupt, and a
    // missing file gives unreadable. The binary case starts with 0xFF, a byte that never occurs in
    // UTF-8. The files are written while this list is being built.
    const QList<std::pair<QString, Error>> refused = {
        {write(QStringLiteral("otherapp.crash"), "x"), Error::unsupported},
        {write(QStringLiteral("nimbrella.log"), "x"), Error::unsupported},
        {write(QStringLiteral("_usr_bin_other.1000.crash"), "x"), Error::unsupported},
        {link, Error::corrupt},
        {folder, Error::corrupt},
        {fifo, Error::corrupt},
        {write(QStringLiteral("nimbrella-big.crash"), exact + 'a'), Error::corrupt},
        {write(QStringLiteral("nimbrella-empty.crash"), QByteArray()), Error::corrupt},
        {write(QStringLiteral("nimbrella-binary.crash"), QByteArray("\xff\xfe\x00", 3)), Error::corrupt},
        {dir + QStringLiteral("/nimbrella-missing.crash"), Error::unreadable},
    };
    for (const auto &[path, error] : refused) {
        const NimboDiagnostics::Attachment read = NimboDiagnostics::readAttachment(path);
        EXPECT_FALSE(read.text) << path.toStdString();
        EXPECT_EQ(read.error, error) << path.toStdString();
    }
}
