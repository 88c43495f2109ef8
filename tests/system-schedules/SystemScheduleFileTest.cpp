/*
 * Checks how rules and the schedule file are encoded, validated, stored and locked. JSON texts
 * built by small helpers go through the decoders, which must reject wrong types and missing keys
 * and keep fields they do not use. Store tests then work on real folders: what a missing,
 * unreadable or unchanged file does, and which leftovers are removed at start. The last two cover
 * the lock file, including two stores writing to one folder from separate threads.
 */
#include "SystemScheduleTestSupport.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>


namespace {

// Text that does not parse gives an empty object here, not an error, so a typing slip in a test
// shows up as missing keys.
QJsonObject ruleObject(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Extra members go in after the last one, so the argument must begin with a comma. The lower-case
// identifier and the repeated weekday 2 are there to show that encoding normalises both.
QByteArray ruleJson(const QString &extra)
{
    return QStringLiteral(R"({"id":"6f1c2a52-7d8e-4a40-9e3b-1f9a3c2d4e5f","hour":22,"minute":30,"weekdays":[2,2,3],)"
                          R"("type":"displaySleep","isEnabled":true%1})")
        .arg(extra)
        .toUtf8();
}

// The file of an empty, paused schedule, with one piece of text optionally swapped. The key order
// matters, since a test compares these bytes with what the store writes. A search text that does
// not occur changes nothing, so it must match the literal exactly.
QByteArray emptyFile(const QString &replace = QString(), const QString &with = QString())
{
    QString text = QStringLiteral(R"({"ruleStore":{"rules":[]},"executionLog":{"records":[]},"paused":true,)"
                                  R"("notifiesResults":false,"eligibleAfter":[],"processedThrough":[],"delayed":[],)"
                                  R"("claims":[],"importedMorvitRuleIDs":[]})");
    if (!replace.isEmpty())
        text.replace(replace, with);
    return text.toUtf8();
}

} // namespace

TEST(SystemRule, ReadsAndWritesItsJson)
{
    // The input has no importedFromMorvit and no notice: the first reads as false, the second as
    // absent.
    const NimboSystemRule rule = NimboSystemRule::decoded(ruleObject(ruleJson(QString())));
    EXPECT_EQ(rule.action, NimboSystemAction::displaySleep);
    EXPECT_EQ(rule.weekdays, (QSet<int>{2, 3}));
    EXPECT_FALSE(rule.importedFromMorvit);
    EXPECT_FALSE(rule.advanceNoticeMinutes);
    // Upper-case identifier, weekdays once each, no absent optional, the flag written.
    EXPECT_EQ(rule.encoded(), QByteArray(R"({"id":"6F1C2A52-7D8E-4A40-9E3B-1F9A3C2D4E5F","hour":22,"minute":30,)"
                                         R"("weekdays":[2,3],"importedFromMorvit":false,"type":"displaySleep",)"
                                         R"("isEnabled":true})"));
    // Both optionals are set here, so the round trip also covers keys the text above leaves out.
    NimboSystemRule full = rule;
    full.oneTimeDate = 1.5;
    full.advanceNoticeMinutes = 10;
    EXPECT_EQ(NimboSystemRule::decoded(ruleObject(full.encoded())), full);

    for (const QString &bad : {QStringLiteral(R"(,"type":"sleep")"), QStringLiteral(R"(,"hour":"22")"),
                               QStringLiteral(R"(,"id":"not-a-uuid")"), QStringLiteral(R"(,"isEnabled":1)")}) {
        QJsonObject o = ruleObject(ruleJson(QString()));
        // Drops the leading comma and wraps the rest in braces: ,"hour":"22" becomes
        // {"hour":"22"}. Inserting it replaces the good value, so each object differs from a valid
        // one in a single field.
        const QJsonObject patch = ruleObject(QStringLiteral("{%1}").arg(bad.mid(1)).toUtf8());
        for (auto it = patch.begin(); it != patch.end(); ++it)
            o.insert(it.key(), it.value());
        EXPECT_THROW(NimboSystemRule::decoded(o), NimboSystemScheduleError) << bad.toStdString();
    }
}

TEST(SystemRule, PickerOrderPutsWifiLast)
{
    EXPECT_EQ(NimboSystemActions::pickerOrder(),
              (QList<NimboSystemAction>{NimboSystemAction::displaySleep, NimboSystemAction::lockScreen,
                                        NimboSystemAction::systemSleep, NimboSystemAction::shutdown,
                                        NimboSystemAction::connectWifi, NimboSystemAction::disconnectWifi}));
}

TEST(SystemRule, SavingValidatesTheRule)
{
    StoreFixture f;
    struct Case
    {
        int hour, minute;
        QSet<int> weekdays;
        bool oneTime;
        std::optional<int> notice;
        bool valid;
    };
    // The cases sit on both sides of each limit: hours 0 to 23, minutes 0 to 59, weekdays 1 to 7,
    // notice 5 to 60 minutes. One bad weekday spoils the set, as {1, 8} shows, and an empty set is
    // valid only with a one-time date.
    const Case cases[] = {
        {23, 59, {1}, false, std::nullopt, true}, {0, 0, {7}, false, std::nullopt, true},
        {24, 0, {1}, false, std::nullopt, false}, {0, 60, {1}, false, std::nullopt, false},
        {-1, 0, {1}, false, std::nullopt, false}, {9, 0, {}, false, std::nullopt, false},
        {9, 0, {}, true, std::nullopt, true},     {9, 0, {0}, false, std::nullopt, false},
        {9, 0, {8}, false, std::nullopt, false},  {9, 0, {1, 7}, false, std::nullopt, true},
        {9, 0, {1, 8}, false, std::nullopt, false}, {9, 0, {1}, false, 5, true},
        {9, 0, {1}, false, 60, true},             {9, 0, {1}, false, 4, false},
        {9, 0, {1}, false, 61, false},
    };
    for (const Case &c : cases) {
        NimboSystemRule rule = weeklyRule(NimboSystemAction::lockScreen, c.hour, c.minute, c.weekdays);
        if (c.oneTime)
            rule.oneTimeDate = at(2026, 6, 2, 0, 0);
        rule.advanceNoticeMinutes = c.notice;
        if (c.valid)
            EXPECT_NO_THROW(f.add(rule)) << c.hour << ":" << c.minute;
        else
            EXPECT_EQ(errorOf([&] { f.add(rule); }), NimboSystemScheduleError::Kind::invalidRule) << c.hour << ":" << c.minute;
    }
    // The date must be finite; JSON has no number for infinity.
    NimboSystemRule infinite = oneTimeRule(NimboSystemAction::lockScreen, qInf(), 9, 0);
    EXPECT_EQ(errorOf([&] { f.add(infinite); }), NimboSystemScheduleError::Kind::invalidRule);
}

TEST(SystemScheduleFile, MissingFileReadsPausedAndEmptyWithoutTouchingDisk)
{
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/SystemActions");
    // Neither creating the store nor reading a snapshot may create the folder, which is checked
    // before the first write.
    NimboSystemScheduleStore store(folder, berlin());
    const NimboSystemScheduleSnapshot s = store.snapshot();
    EXPECT_TRUE(s.rules.isEmpty());
    EXPECT_TRUE(s.paused);
    EXPECT_FALSE(s.wakeBeforeExecution());
    EXPECT_FALSE(QFileInfo::exists(folder));

    // The first write gives the missing-file snapshot in its key order, 0600 in a 0700 folder.
    store.setWakeBeforeExecution(false);
    // The setting already reads as false, yet this still writes: an absent key and a stored false
    // are different states in the file.
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Cuts off the closing brace to add the one new key at the end.
    EXPECT_EQ(file.readAll(), emptyFile().chopped(1) + R"(,"wakeBeforeExecution":false})");
    EXPECT_EQ(TestSupport::fileMode(store.filePath()), 0600);
    EXPECT_EQ(TestSupport::fileMode(folder), 0700);
}

// A writer killed mid-write leaves its temporary file; the next start removes
// it, and leaves the file itself and other names alone.
TEST(SystemScheduleFile, TemporariesOfKilledWritersGoAtStart)
{
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/SystemActions");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the first name, with its six-character ending, counts as a temporary; the longer
    // ".unreadable" ending must not match.
    for (const char *name : {"schedule.json.a1B2c3", "schedule.json", "schedule.json.unreadable"})
        ASSERT_TRUE(AtomicFile::write(folder + QLatin1Char('/') + QLatin1String(name), emptyFile()));
    // The constructor does the cleaning; no other call on the store is needed.
    NimboSystemScheduleStore store(folder, berlin());
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("schedule.json"), QStringLiteral("schedule.json.unreadable")}));
}

TEST(SystemScheduleFile, DecodesStrictlyAndKeepsWhatItDoesNotUse)
{
    const QString id = QStringLiteral("6F1C2A52-7D8E-4A40-9E3B-1F9A3C2D4E5F");
    // A map is an array of key and value; an object there does not read.
    EXPECT_THROW(NimboSystemScheduleSnapshot::decoded(emptyFile(QStringLiteral(R"("eligibleAfter":[])"),
                                                                QStringLiteral(R"("eligibleAfter":{"%1":1.5})").arg(id))),
                 NimboSystemScheduleError);
    // The same entry as an array reads, and its lower-case key finds the same identifier.
    const auto map = NimboSystemScheduleSnapshot::decoded(
        emptyFile(QStringLiteral(R"("eligibleAfter":[])"), QStringLiteral(R"("eligibleAfter":["%1",1.5])").arg(id.toLower())));
    EXPECT_EQ(map.eligibleAfter.value(QUuid::fromString(id)), 1.5);
    // A missing required key is an error and is not filled with a default.
    EXPECT_THROW(NimboSystemScheduleSnapshot::decoded(emptyFile(QStringLiteral(R"("notifiesResults":false,)"), QString())),
                 NimboSystemScheduleError);

    // Old records say "success"; an unknown outcome does not read.
    const QString records = QStringLiteral(R"("records":[)"
                                           R"({"id":"%1","ruleType":"lockScreen","executedAt":1,"success":true},)"
                                           R"({"id":"%1","ruleType":"lockScreen","executedAt":2,"success":false},)"
                                           R"({"id":"%1","ruleType":"lockScreen","executedAt":3}])")
                                .arg(id);
    // True becomes success, false becomes failed, and a record with neither key counts as failed.
    const auto old = NimboSystemScheduleSnapshot::decoded(emptyFile(QStringLiteral(R"("records":[])"), records));
    ASSERT_EQ(old.records.size(), 3);
    EXPECT_EQ(old.records[0].outcome, NimboMorvitExecutionOutcome::success);
    EXPECT_EQ(old.records[1].outcome, NimboMorvitExecutionOutcome::failed);
    EXPECT_EQ(old.records[2].outcome, NimboMorvitExecutionOutcome::failed);
    EXPECT_TRUE(old.encoded().contains(R"("outcome":"success")"));
    // The colon matters: "success" still appears as the value of "outcome", but must no longer
    // appear as a key.
    EXPECT_FALSE(old.encoded().contains("\"success\":"));
    QString unknown = records;
    unknown.replace(QStringLiteral(R"("success":true)"), QStringLiteral(R"("outcome":"aborted")"));
    EXPECT_THROW(NimboSystemScheduleSnapshot::decoded(emptyFile(QStringLiteral(R"("records":[])"), unknown)),
                 NimboSystemScheduleError);

    // Preserved fields survive operations that do not use them.
    StoreFixture f;
    auto s = f.read();
    // Both values differ from those of an empty schedule, so an operation that reset them would
    // show.
    s.notifiesResults = true;
    s.importedMorvitRuleIDs = {QUuid::fromString(id)};
    f.put(s);
    f.add(weeklyRule(NimboSystemAction::lockScreen, 9, 0));
    f.store.setPaused(true);
    f.store.clearHistory();
    EXPECT_TRUE(f.read().notifiesResults);
    EXPECT_EQ(f.read().importedMorvitRuleIDs, s.importedMorvitRuleIDs);
}

TEST(SystemScheduleFile, UnreadableFileStopsEveryOperationUntilStartedEmpty)
{
    StoreFixture f;
    f.add(weeklyRule(NimboSystemAction::lockScreen, 9, 0));
    QFile file(f.store.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON with a string where a Boolean belongs, so it is the decoder that refuses it, not
    // the parser.
    file.write(emptyFile(QStringLiteral(R"("paused":true)"), QStringLiteral(R"("paused":"yes")")));
    file.close();
    const QByteArray broken = emptyFile(QStringLiteral(R"("paused":true)"), QStringLiteral(R"("paused":"yes")"));
    // Said in the log once, however often it is read.
    TestSupport::ExpectWarning unreadable(QStringLiteral("System schedule file %1 could not be read \\(\"paused\" is not a "
                                                         "Boolean\\); it is left as it is").arg(QRegularExpression::escape(f.store.filePath())));
    EXPECT_EQ(errorOf([&] { f.read(); }), NimboSystemScheduleError::Kind::file);
    // A change has to fail as well: writing here would replace contents that could not be read.
    EXPECT_EQ(errorOf([&] { f.store.setPaused(false); }), NimboSystemScheduleError::Kind::file);
    EXPECT_EQ(unreadable.matches(), 1);

    // Moves the unreadable file aside with its bytes unchanged and returns its new path. The
    // schedule then reads as if there were no file: paused and without rules.
    const QString aside = f.store.startEmpty();
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);
    EXPECT_TRUE(f.read().paused);
    EXPECT_TRUE(f.read().rules.isEmpty());
    // A readable file is left alone.
    EXPECT_TRUE(f.store.startEmpty().isEmpty());
    EXPECT_EQ(unreadable.matches(), 1);
}

TEST(SystemScheduleFile, UnchangedCyclesDoNotWrite)
{
    StoreFixture f;
    const NimboSystemRule rule = weeklyRule(NimboSystemAction::lockScreen, 9, 0);
    f.add(rule);
    const QDateTime written = QFileInfo(f.store.filePath()).lastModified();
    const QByteArray before = f.read().encoded();
    // Lets the clock move on, so that a rewrite would get a later modification time than the one
    // noted.
    QThread::msleep(20);
    // Each call leaves the state as it was: the only rule has nowhere to move, the removed
    // identifier is not stored, the saved rule equals the stored one and there is no history to
    // clear.
    f.store.setPaused(false);
    f.store.move(rule.id, -1);
    f.store.move(rule.id, 2);
    f.store.remove(QUuid::createUuid());
    f.store.save(rule, true);
    f.store.clearHistory();
    EXPECT_EQ(QFileInfo(f.store.filePath()).lastModified(), written);
    EXPECT_EQ(f.read().encoded(), before);
}

TEST(SystemScheduleFile, ListOperations)
{
    NimboSystemScheduleSnapshot s;
    const auto a = weeklyRule(NimboSystemAction::lockScreen, 9, 0), b = weeklyRule(NimboSystemAction::shutdown, 9, 0);
    s.rules = {a, b};
    // Moves that would leave the list are ignored, not cut to the nearest end: a by 2 from index 0
    // would otherwise land last and swap the two.
    s.moveRule(a.id, -1);
    s.moveRule(a.id, 2);
    s.moveRule(b.id, 1);
    EXPECT_EQ(s.rules, (QList<NimboSystemRule>{a, b}));
    s.moveRule(a.id, 1);
    EXPECT_EQ(s.rules, (QList<NimboSystemRule>{b, a}));
    // This rule has an identifier of its own, so there is nothing to update, and it is not added
    // either.
    s.updateRule(weeklyRule(NimboSystemAction::lockScreen, 1, 0));
    EXPECT_EQ(s.rules.size(), 2);
    // Records are kept newest first and at most 50. With times 0 to 50 appended in order, 50 is at
    // the front and 0 has dropped out, leaving 1 at the end.
    for (int i = 0; i < 51; ++i)
        s.append({QUuid::createUuid(), std::nullopt, NimboSystemAction::lockScreen, std::nullopt, double(i),
                  NimboMorvitExecutionOutcome::success, std::nullopt});
    ASSERT_EQ(s.records.size(), 50);
    EXPECT_EQ(s.records.first().executedAt, 50);
    EXPECT_EQ(s.records.last().executedAt, 1);
}

TEST(SystemScheduleLock, SymbolicLinkLockFileRefusesChanges)
{
    StoreFixture f;
    QDir().mkpath(f.folder);
    // Creating the link fails if the name is taken, so a lock file that already exists has to go
    // first.
    QFile::remove(f.folder + QStringLiteral("/schedule.lock"));
    ASSERT_TRUE(QFile::link(f.folder + QStringLiteral("/elsewhere"), f.folder + QStringLiteral("/schedule.lock")));
    // The failure is of kind storage, unlike unreadable contents, which give file.
    EXPECT_EQ(errorOf([&] { f.add(weeklyRule(NimboSystemAction::lockScreen, 9, 0)); }), NimboSystemScheduleError::Kind::storage);
}

TEST(SystemScheduleLock, TwoStoresOnOneFolderLoseNoChange)
{
    StoreFixture f;
    // A second store object on the same folder, so the two share nothing but the files and the
    // clock, which is not changed while the threads run.
    NimboSystemScheduleStore other(f.folder, berlin(), [&] { return f.now; });
    constexpr int kEach = 25;
    // Each save reads the file, adds a rule and writes it back. If the lock did not cover all of
    // that, one thread could write over a rule the other had just added.
    auto saveMany = [](NimboSystemScheduleStore *store) {
        for (int i = 0; i < kEach; ++i)
            store->save(weeklyRule(NimboSystemAction::lockScreen, 9, i), false);
    };
    std::unique_ptr<QThread> first(QThread::create(saveMany, &f.store));
    std::unique_ptr<QThread> second(QThread::create(saveMany, &other));
    first->start();
    second->start();
    first->wait();
    second->wait();
    // Both threads use minutes 0 to 24, but each rule has its own identifier, so 2 × 25 = 50 must
    // remain. A lower count means a lost change.
    EXPECT_EQ(f.read().rules.size(), 2 * kEach);
}
