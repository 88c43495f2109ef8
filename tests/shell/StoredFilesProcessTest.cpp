// Damaged, shared or half-written files met at start, through the real
// program on the fake platform.
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"
#include "support/AutomationProcess.h"
#include "support/TestSupport.h"
#include "support/WellFormedXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <random>
#include <utility>
#include <cmath>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs the program without automation (its settings may not allow it) in
// `home` until its session is open, then ends it: whether it got that far
// and was still running, and what it wrote to its standard error.
// Starts the program without automation in `home`, its standard error into
// `log`.
bool startProgram(QProcess &app, const QString &home, const QString &runtime, const QString &log)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("fake"));
    app.setProcessEnvironment(environment);
    app.setStandardErrorFile(log);
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), {});
    return app.waitForStarted(10000);
}

// Whether the run in `home` opened its session and still runs.
bool reachesSession(QProcess &app, const QString &home)
{
    const QString marker = home + QStringLiteral("/data/local.prototype.nimbrella/Diagnostics/session-open");
    for (int i = 0; i < 400 && !QFile::exists(marker) && app.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    return QFile::exists(marker) && app.state() == QProcess::Running;
}

std::pair<bool, QString> runToSession(const QString &home, const QString &runtime)
{
    QProcess app;
    const QString log = home + QStringLiteral("/stderr.log");
    if (!startProgram(app, home, runtime, log))
        return {false, QString()};
    const bool started = reachesSession(app, home);
    app.terminate();
    if (!app.waitForFinished(20000))
        app.kill();
    app.waitForFinished(5000);
    return {started, QString::fromUtf8(fileBytes(log))};
}

class StoredFilesProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    // What the program writes to its standard error goes to `errorFile`.
    void launch(const QHash<QString, QString> &extra = {})
    {
        errorFile = TestSupport::scratchDirectory() + QStringLiteral("/stderr.log");
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {}, extra);
    }
    // Ends the run and starts the program again in the same home.
    void restart()
    {
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(20000));
        startAgain();
    }
    // Starts the program again in the same home once it has ended.
    void startAgain()
    {
        app.setStandardErrorFile(errorFile, QIODevice::Append);
        app.start(executable(), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        for (int i = 0; i < 400 && !call(QStringLiteral("get_status")).value(QStringLiteral("ok")).toBool(); ++i)
            QThread::msleep(50);
    }
    void stop()
    {
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(20000));
    }
    QString settingsFile() const
    {
        return home + QStringLiteral("/config/local.prototype.nimbrella/local.prototype.nimbrella.plist");
    }
    QString errors() const { return QString::fromUtf8(fileBytes(errorFile)); }
};

QByteArray binaryPlistWithNaN()
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "nimboLocalAutomationEnabled", plist_new_bool(1));
    plist_dict_set_item(root, "someOldNumber", plist_new_real(NAN));
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    const QByteArray bytes(out, qsizetype(length));
    plist_to_bin_free(out);
    plist_free(root);
    return bytes;
}

} // namespace

// A non-finite number anywhere in the settings file, even under a key the
// program never reads, is dropped as damaged: every change the program
// acknowledges afterwards is still there after a restart.
TEST_F(StoredFilesProcess, NonFiniteNumbersInTheSettingsFileStopNoLaterChange)
{
    const struct
    {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"XML", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>nimboLocalAutomationEnabled</key><true/>
<key>someOldNumber</key><real>nan</real>
<key>someList</key><array><real>1.5</real><real>-inf</real></array>
<key>someRecord</key><dict><key>x</key><real>inf</real><key>y</key><integer>3</integer></dict>
</dict></plist>
)"},
        {"binary", binaryPlistWithNaN()},
    };
    for (const auto &c : cases) {
        prepareSettings = [&](UserDefaults &settings) { putFileBytes(settings.filePath(), c.file); };
        launch();
        result(QStringLiteral("set_text"), {{"text", "Look away"}, {"enabled", false}});
        result(QStringLiteral("set_clock_style"), {{"style", "flip"}});
        result(QStringLiteral("create_reminder"), {{"title", "Water"}, {"interval_minutes", 45}});
        const qsizetype reminderCount = result(QStringLiteral("list_reminders")).value("reminders").toArray().size();
        restart();
        const QJsonObject status = result(QStringLiteral("get_status"));
        EXPECT_EQ(status.value("text"), QJsonValue(false)) << c.name;
        EXPECT_EQ(status.value("clock_style").toString(), "flip") << c.name;
        const QJsonArray reminders = result(QStringLiteral("list_reminders")).value("reminders").toArray();
        EXPECT_EQ(reminders.size(), reminderCount) << c.name;
        EXPECT_TRUE(std::any_of(reminders.begin(), reminders.end(), [](const QJsonValue &r) {
            return r.toObject().value("title").toString() == QLatin1String("Water");
        })) << c.name;
        stop();
        const QByteArray saved = fileBytes(settingsFile());
        EXPECT_FALSE(saved.contains("nan") || saved.contains("inf")) << c.name;
        EXPECT_TRUE(saved.contains("<real>1.5</real>") == (QByteArray(c.name) == "XML")) << c.name;
        EXPECT_TRUE(errors().contains("non-finite numbers dropped")) << c.name << errors().toStdString();
    }
}

// An integer the program cannot hold exactly is damaged, as NaN is: dropped
// where it sits, kept aside as text and named in the log, never written back
// as another number.
// What libplist itself reads and writes whole (unsigned numbers up to
// 2^64 - 1, hexadecimal) comes back as libplist would write it.
TEST_F(StoredFilesProcess, IntegersBeyond64BitsInTheSettingsFileAreDroppedAsDamaged)
{
    prepareSettings = [&](UserDefaults &settings) {
        putFileBytes(settings.filePath(), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>nimboLocalAutomationEnabled</key><true/>
<key>ribbedNimboWidth</key><integer>1e3</integer>
<key>oldBig</key><integer>9223372036854775808</integer>
<key>oldUnsigned</key><integer>18446744073709551615</integer>
<key>oldHex</key><integer>0x10</integer>
<key>oldBelow</key><integer>-9223372036854775809</integer>
<key>oldAbove</key><integer>18446744073709551616</integer>
<key>oldLong</key><integer>123456789012345678901234567890</integer>
<key>oldExponent</key><integer>1e3</integer>
<key>oldRecord</key><dict><key>kept</key><integer>-5</integer><key>lost</key><integer>0x1G</integer></dict>
<key>oldList</key><array><integer>1</integer><integer>99999999999999999999</integer><integer>2</integer></array>
</dict></plist>
)");
    };
    launch();
    result(QStringLiteral("set_clock_style"), {{"style", "flip"}});
    stop();
    const QByteArray saved = fileBytes(settingsFile());
    // The width is the program's: not read as 1 (made 10, the narrowest),
    // it is the default once the appearance is saved.
    for (const char *kept : {"<key>ribbedNimboWidth</key>\n\t<integer>40</integer>",
                             "<key>oldBig</key>\n\t<integer>9223372036854775808</integer>",
                             "<key>oldUnsigned</key>\n\t<integer>18446744073709551615</integer>",
                             "<key>oldHex</key>\n\t<integer>16</integer>",
                             "<key>kept</key>\n\t\t<integer>-5</integer>",
                             "<key>oldList</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<integer>2</integer>\n\t</array>"})
        EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.toStdString();
    for (const char *dropped : {"<key>oldBelow</key>", "<key>oldAbove</key>", "<key>oldLong</key>", "<key>oldExponent</key>",
                                "<key>lost</key>", "9223372036854775807", "-1<"})
        EXPECT_FALSE(saved.contains(dropped)) << dropped << "\n" << saved.toStdString();
    // Each kept aside as the file held it, as a text no reader takes for a number.
    for (const char *aside : {"<key>oldBelow.unreadable</key>\n\t<string>&lt;integer&gt;-9223372036854775809&lt;/integer&gt;</string>",
                              "<key>oldRecord.unreadable</key>", "<key>oldList.unreadable</key>"})
        EXPECT_TRUE(saved.contains(aside)) << aside << "\n" << saved.toStdString();
    const QString said = errors();
    EXPECT_TRUE(said.contains("7 values dropped as damaged: integers beyond 64 bits or not whole numbers, reals not numbers "
                              "as a whole, dates outside the years 1 to 9999 or no calendar holds, references that cannot "
                              "be replaced, markup that is no value (ribbedNimboWidth "
                              "(1e3), oldBelow (-9223372036854775809), oldAbove (18446744073709551616), oldLong "
                              "(123456789012345678901234567890), oldExponent (1e3), ...)"))
        << said.toStdString();
}

// A runtime folder that others may write, or that is not the user's own, is
// not used: another user's entry in it no longer keeps the program from
// starting, and the program leaves nothing in it.
TEST(SharedRuntimeFolder, IsNotUsedAndSaysSo)
{
    const struct
    {
        const char *name;
        mode_t mode;
        uid_t owner;
    } cases[] = {
        {"open to everyone", 01777, ::geteuid()},
        {"open to the group", 0770, ::geteuid()},
        {"another user's", 0755, 65534},
    };
    for (const auto &c : cases) {
        const QString home = TestSupport::scratchDirectory();
        for (const char *sub : {"config", "data"})
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        const QString shared = home + QStringLiteral("/shared");
        ASSERT_TRUE(QDir().mkpath(shared));
        // What another user put there first.
        putFileBytes(shared + QStringLiteral("/local.prototype.nimbrella"), "taken");
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.mode), 0);
        if (c.owner != ::geteuid() && ::chown(QFile::encodeName(shared).constData(), c.owner, gid_t(-1)) != 0)
            GTEST_SKIP() << "giving a folder to another user needs root";

        const auto [started, errors] = runToSession(home, shared);
        EXPECT_TRUE(started) << c.name;
        EXPECT_TRUE(errors.contains(QStringLiteral("XDG_RUNTIME_DIR (%1) is not used").arg(shared))) << c.name << errors.toStdString();
        EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("local.prototype.nimbrella")})
            << c.name;
        ::chmod(QFile::encodeName(shared).constData(), 0700);
    }
}

// Without a usable runtime folder Nimbrella cannot offer automation however
// it is set: the bridge names that cause, as the program's log does, and
// does not send the caller to the settings. A runtime folder where only no
// Nimbrella serves still sends the caller there.
TEST(SharedRuntimeFolder, TheBridgeNamesTheMissingRuntimeFolder)
{
    if (!AppPaths::runtime(QString(), QStringLiteral("/run/user/%1").arg(::geteuid())).isEmpty())
        GTEST_SKIP() << "the user's own runtime folder serves here";
    const QString home = TestSupport::scratchDirectory();
    for (const char *sub : {"config/local.prototype.nimbrella", "data"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    putFileBytes(home + QStringLiteral("/config/local.prototype.nimbrella/local.prototype.nimbrella.plist"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>nimboLocalAutomationEnabled</key><true/></dict></plist>\n");
    const QString shared = home + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    QProcess app;
    ASSERT_TRUE(startProgram(app, home, shared, home + QStringLiteral("/app.log")));
    ASSERT_TRUE(reachesSession(app, home)) << fileBytes(home + QStringLiteral("/app.log")).toStdString();

    const auto bridge = [&](const QString &runtime) {
        QProcess call;
        QProcessEnvironment environment = app.processEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        call.setProcessEnvironment(environment);
        call.start(QStringLiteral(NIMBRELLA_EXECUTABLE), {QStringLiteral("--automation"), QStringLiteral(R"({"tool":"get_status"})")});
        call.waitForFinished(15000);
        return QJsonDocument::fromJson(call.readAllStandardOutput().trimmed()).object().value("error").toObject();
    };
    const QJsonObject refused = bridge(shared);
    EXPECT_EQ(refused.value("code").toString(), "unavailable");
    EXPECT_TRUE(refused.value("message").toString().contains(
        QStringLiteral("XDG_RUNTIME_DIR (%1) is not used: it is not a folder of this user closed to others").arg(shared)))
        << refused.value("message").toString().toStdString();
    EXPECT_FALSE(refused.value("message").toString().contains("enable local automation")) << refused.value("message").toString().toStdString();
    // The same cause is in the program's log.
    EXPECT_TRUE(QString::fromUtf8(fileBytes(home + QStringLiteral("/app.log")))
                    .contains(QStringLiteral("XDG_RUNTIME_DIR (%1) is not used").arg(shared)));

    const QString own = home + QStringLiteral("/own");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    EXPECT_EQ(bridge(own).value("message").toString(), "Open Nimbrella and enable local automation in Settings.");
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(20000));
    ::chmod(QFile::encodeName(shared).constData(), 0700);
}

// Random bytes as the settings file, larger than what the log calls large,
// are named unreadable and kept aside, not described as a large file.
TEST_F(StoredFilesProcess, RandomBytesAsTheSettingsFileAreCalledUnreadable)
{
    const QString folder = TestSupport::scratchDirectory();
    const QString preferences = folder + QStringLiteral("/config/local.prototype.nimbrella");
    ASSERT_TRUE(QDir().mkpath(preferences));
    const QString file = preferences + QStringLiteral("/local.prototype.nimbrella.plist");
    QByteArray noise(6 << 20, '\0');
    std::mt19937 random(94);
    for (char &byte : noise)
        byte = char(random());
    noise[0] = '\x17';
    putFileBytes(file, noise);

    const auto [started, said] = runToSession(folder, runtime.path());
    EXPECT_TRUE(started);
    EXPECT_EQ(fileBytes(file + QStringLiteral(".unreadable")), noise);
    EXPECT_TRUE(said.contains(QStringLiteral("Settings domain local.prototype.nimbrella could not be read (not a property "
                                             "list: neither XML nor the binary form); kept aside as %1.unreadable").arg(file)))
        << said.toStdString();
    EXPECT_FALSE(said.contains("is large")) << said.toStdString();
    EXPECT_FALSE(said.contains("U+0000")) << said.toStdString();
}

// Without a runtime folder the two copies cannot meet there; on one settings
// file they would overwrite each other's changes. A lock beside the settings
// keeps the first, and the second ends saying why.
TEST(SharedRuntimeFolder, ASecondLaunchOnTheSameSettingsEndsSayingWhy)
{
    if (!AppPaths::runtime(QString(), QStringLiteral("/run/user/%1").arg(::geteuid())).isEmpty())
        GTEST_SKIP() << "the user's own runtime folder serves here, and keeps one instance through its socket";
    const QString home = TestSupport::scratchDirectory();
    for (const char *sub : {"config", "data"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    const QString shared = home + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString lock = home + QStringLiteral("/config/local.prototype.nimbrella/instance.lock");

    QProcess first;
    ASSERT_TRUE(startProgram(first, home, shared, home + QStringLiteral("/first.log")));
    ASSERT_TRUE(reachesSession(first, home)) << fileBytes(home + QStringLiteral("/first.log")).toStdString();
    QProcess second;
    ASSERT_TRUE(startProgram(second, home, shared, home + QStringLiteral("/second.log")));
    const bool ended = second.waitForFinished(20000);
    const QString said = QString::fromUtf8(fileBytes(home + QStringLiteral("/second.log")));
    EXPECT_TRUE(ended) << "the second launch kept running";
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(said.contains(QStringLiteral("a copy is running already (it holds %1)").arg(lock))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("XDG_RUNTIME_DIR (%1) is not used").arg(shared))) << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(TestSupport::fileMode(lock), 0600);
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));

    // The lock goes with the first: the next launch runs.
    EXPECT_TRUE(runToSession(home, shared).first);
}

// An English table cut short, or with a stray comment opener swallowing
// entries, still shows English: the built-in texts fill what it lacks, and
// the log counts them.
TEST_F(StoredFilesProcess, AShortEnglishTableIsFilledFromTheBuiltInTexts)
{
    const QString source = QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources");
    const QStringList lines = QString::fromUtf8(fileBytes(source + QStringLiteral("/en.lproj/Localizable.strings"))).split('\n');
    const qsizetype paused = lines.indexOf(QStringLiteral("\"定时休息已暂停\" = \"Scheduled rests are paused\";"));
    ASSERT_GT(paused, 400);
    QStringList stray = lines;
    stray.insert(paused, QStringLiteral("/*"));
    const struct
    {
        const char *name;
        QStringList table;
    } cases[] = {
        {"cut at an entry's end", lines.mid(0, 400)},
        {"a stray comment opener", stray},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The installation's resources, with the damaged English table.
        const QString resources = TestSupport::scratchDirectory() + QStringLiteral("/resources");
        ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/en.lproj")));
        for (const QString &entry : QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != QLatin1String("en.lproj"))
                ASSERT_TRUE(QFile::link(source + '/' + entry, resources + '/' + entry));
        }
        putFileBytes(resources + QStringLiteral("/en.lproj/Localizable.strings"), c.table.join('\n').toUtf8());
        prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("en")); };
        launch({{QStringLiteral("NIMBRELLA_RESOURCES"), resources}});
        EXPECT_EQ(result(QStringLiteral("get_status")).value("next_rest_summary").toString(),
                  QStringLiteral("Scheduled rests are paused"));
        stop();
        static const QRegularExpression counted(
            QStringLiteral("Localizable\\.strings lacks [1-9][0-9]* of the [0-9]+ built-in English texts"));
        const QString said = errors();
        EXPECT_EQ(said.count(counted), 1) << said.toStdString();
    }
}

// Five copies of unreadable settings are kept aside already: a sixth
// unreadable file replaces none of them and is itself left as it is.
TEST_F(StoredFilesProcess, ASixthUnreadableSettingsFileReplacesNoKeptCopy)
{
    const QString folder = TestSupport::scratchDirectory();
    const QString preferences = folder + QStringLiteral("/config/local.prototype.nimbrella");
    ASSERT_TRUE(QDir().mkpath(preferences));
    const QString file = preferences + QStringLiteral("/local.prototype.nimbrella.plist");
    const auto copy = [&file](int n) {
        return file + (n > 1 ? QStringLiteral(".unreadable-%1").arg(n) : QStringLiteral(".unreadable"));
    };
    for (int n = 1; n <= 5; ++n)
        putFileBytes(copy(n), "<plist>copy " + QByteArray::number(n));
    putFileBytes(file, "<plist>sixth");

    const auto [started, said] = runToSession(folder, runtime.path());
    EXPECT_TRUE(started);

    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(fileBytes(copy(n)), "<plist>copy " + QByteArray::number(n)) << n;
    EXPECT_EQ(fileBytes(file), "<plist>sixth");
    EXPECT_TRUE(said.contains(QStringLiteral("is not kept aside (5 copies are kept aside already)"))) << said.toStdString();
}

// Every store that keeps an unreadable file aside says so in the log.
TEST_F(StoredFilesProcess, UnreadableDiagnosticsAndContrastFilesAreKeptAsideWithALogLine)
{
    prepareSettings = [this](UserDefaults &) {
        const QString support = home + QStringLiteral("/data/local.prototype.nimbrella");
        QDir().mkpath(support + QStringLiteral("/Diagnostics"));
        putFileBytes(support + QStringLiteral("/Diagnostics/events.json"), "[{\"event\":");
        putFileBytes(support + QStringLiteral("/DisplayContrast.json"), "{not json");
    };
    launch({{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    const QString monitor = result(QStringLiteral("list_rest_displays")).value("displays").toArray().last().toObject().value("id").toString();
    result(QStringLiteral("list_display_brightness"), {{"display_id", monitor}});
    stop();
    const QString support = home + QStringLiteral("/data/local.prototype.nimbrella");
    EXPECT_EQ(fileBytes(support + QStringLiteral("/Diagnostics/events.json.unreadable")), "[{\"event\":");
    EXPECT_EQ(fileBytes(support + QStringLiteral("/DisplayContrast.json.unreadable")), "{not json");
    const QString said = errors();
    EXPECT_TRUE(said.contains(QStringLiteral("Diagnostics log %1/Diagnostics/events.json could not be read").arg(support)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Software contrast state %1/DisplayContrast.json could not be read").arg(support)))
        << said.toStdString();
}

// A text holding U+0000 is refused before anything changes: the style
// library it would have gone into stays storable, and the changes the
// program acknowledges afterwards are still there after a restart.
TEST_F(StoredFilesProcess, TextWithU0000IsRefusedAndLaterStyleChangesAreKept)
{
    launch();
    const QJsonObject refused = call(QStringLiteral("set_text"), {{"text", QStringLiteral("a") + QChar(0) + QStringLiteral("b")}});
    EXPECT_EQ(refused.value("ok"), QJsonValue(false));
    EXPECT_EQ(refused.value("error").toObject().value("code").toString(), "invalid_arguments");
    EXPECT_EQ(refused.value("error").toObject().value("message").toString(),
              "Argument \"text\" must not hold the character U+0000.");
    result(QStringLiteral("set_clock_style"), {{"style", "flip"}});
    result(QStringLiteral("set_appearance"), {{"style", "ribbed"}});
    restart();
    const QJsonObject status = result(QStringLiteral("get_status"));
    EXPECT_EQ(status.value("clock_style").toString(), "flip");
    EXPECT_EQ(status.value("appearance").toString(), "ribbed");
    stop();
    EXPECT_FALSE(errors().contains("Refusing to store")) << errors().toStdString();
}

// Every character XML cannot hold is refused by name, as U+0000 is, in any
// tool's text (a lone surrogate the same way in every one); what XML holds
// goes through, and the settings file stays one XML readers take.
TEST_F(StoredFilesProcess, CharactersXmlCannotHoldAreRefusedAndTheFileStaysWellFormed)
{
    launch();
    const struct
    {
        const char *request;
        const char *message;
    } refused[] = {
        {R"({"tool":"set_text","arguments":{"text":"a\u0001b\u001f\ufffe\uffff\u000b"}})",
         "Argument \"text\" must not hold the character U+0001."},
        {R"({"tool":"set_text","arguments":{"text":"tab\t\u000b"}})", "Argument \"text\" must not hold the character U+000B."},
        {R"({"tool":"set_text","arguments":{"text":"end\uffff"}})", "Argument \"text\" must not hold the character U+FFFF."},
        {R"({"tool":"create_reminder","arguments":{"title":"\ud800","interval_minutes":45}})",
         "Argument \"title\" must not hold the character U+D800."},
        {R"({"tool":"save_current_workplace","arguments":{"name":"\udfff"}})",
         "Argument \"name\" must not hold the character U+DFFF."},
        {R"({"tool":"set_text","arguments":{"text":"\ude00\ud83d"}})", "Argument \"text\" must not hold the character U+DE00."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.request);
        const QJsonObject reply = callWithText(QString::fromUtf8(c.request));
        EXPECT_EQ(reply.value("ok"), QJsonValue(false));
        EXPECT_EQ(reply.value("error").toObject().value("code").toString(), "invalid_arguments");
        EXPECT_EQ(reply.value("error").toObject().value("message").toString(), QString::fromUtf8(c.message));
    }
    const QJsonObject held = callWithText(
        QStringLiteral(R"({"tool":"set_text","arguments":{"text":"tab\tline\nreturn\r del\u007f \ufffd \ud83d\ude00"}})"));
    EXPECT_EQ(held.value("ok"), QJsonValue(true)) << QJsonDocument(held).toJson().toStdString();
    stop();
    const QByteArray saved = fileBytes(settingsFile());
    EXPECT_TRUE(saved.contains(QStringLiteral("tab\tline\nreturn\r del\x7f \xfffd 😀").toUtf8())) << saved.toStdString();
    EXPECT_TRUE(WellFormedXml::check(saved)) << saved.toStdString();
    EXPECT_FALSE(errors().contains("taken out")) << errors().toStdString();
}

// A settings file an earlier version wrote with such characters raw is
// read; they are taken out, the log names them, and the next save makes a
// file XML readers take.
TEST_F(StoredFilesProcess, CharactersXmlCannotHoldInAnEarlierFileAreTakenOutWithALogLine)
{
    prepareSettings = [&](UserDefaults &settings) {
        putFileBytes(settings.filePath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                                          "<key>nimboLocalAutomationEnabled</key><true/>\n"
                                          "<key>oldNote</key><string>Look\x01 away\x1f</string>\n"
                                          "</dict></plist>\n");
    };
    launch();
    result(QStringLiteral("set_clock_style"), {{"style", "flip"}});
    stop();
    const QByteArray saved = fileBytes(settingsFile());
    EXPECT_TRUE(WellFormedXml::check(saved)) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<key>oldNote</key>\n\t<string>Look away</string>")) << saved.toStdString();
    EXPECT_TRUE(errors().contains("U+0001, U+001F taken out of 1 texts read from the file; the file is rewritten without "
                                  "them at the next change (oldNote)"))
        << errors().toStdString();
}

// A damaged system-schedule file is described in the program's words, to
// every caller and, once however often it is read, in the log; the file is
// left as it is.
TEST_F(StoredFilesProcess, ADamagedScheduleFileIsDescribedInTheProgramsWordsAndLoggedOnce)
{
    const QByteArray whole = R"({"ruleStore":{"rules":[]},"executionLog":{"records":[]},"paused":true,)"
                             R"("notifiesResults":true,"eligibleAfter":[],"processedThrough":[],"delayed":[],"claims":[],)"
                             R"("importedMorvitRuleIDs":[]})";
    const struct
    {
        const char *name;
        QByteArray file;
        const char *says;
    } cases[] = {
        {"not JSON", "xyz", "it is not valid JSON: a value is none of a string, a number, an object, an array, true, false or null (near byte 1)"},
        {"cut inside a string", whole.left(whole.indexOf("importedMorvitRuleIDs") + 5),
         "it is not valid JSON: a string is not closed with a quotation mark (near byte 166)"},
        {"a key missing", QByteArray(whole).replace("\"paused\":true,", ""), "missing \"paused\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString schedule;
        prepareSettings = [&](UserDefaults &) {
            const QString actions = home + QStringLiteral("/data/local.prototype.nimbrella/SystemActions");
            QDir().mkpath(actions);
            schedule = actions + QStringLiteral("/schedule.json");
            putFileBytes(schedule, c.file);
        };
        launch();
        for (const char *tool : {"list_system_action_schedules", "list_system_action_history", "list_system_action_schedules"}) {
            const QJsonObject reply = call(QLatin1String(tool));
            const QString message = reply.value("error").toObject().value("message").toString();
            EXPECT_FALSE(reply.value("ok").toBool()) << tool;
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << tool << ": " << message.toStdString();
            for (const char *parser : {"illegal value", "unterminated string", " at byte "})
                EXPECT_FALSE(message.contains(QLatin1String(parser))) << tool << ": " << message.toStdString();
        }
        stop();
        EXPECT_EQ(fileBytes(schedule), c.file);
        const QString said = errors();
        const QString line = QStringLiteral("System schedule file %1 could not be read (%2); it is left as it is, and no "
                                            "system action runs until it is repaired or removed")
                                 .arg(schedule, QString::fromUtf8(c.says));
        EXPECT_EQ(said.count(line), 1) << said.toStdString();
        EXPECT_EQ(said.count(QStringLiteral("could not be read")), 1) << said.toStdString();
    }
}

// Five unreadable style libraries are kept aside already: the sixth replaces
// none of them, and the log says that it could not be kept.
TEST_F(StoredFilesProcess, ASixthUnreadableSettingsValueReplacesNoKeptCopy)
{
    const QString key = QStringLiteral("nimboDisplayStyleLibraryV2");
    const auto copy = [&key](int n) {
        return key + (n > 1 ? QStringLiteral(".unreadable-%1").arg(n) : QStringLiteral(".unreadable"));
    };
    prepareSettings = [&](UserDefaults &settings) {
        for (int n = 1; n <= 5; ++n)
            settings.setValue(copy(n), QStringLiteral("copy %1").arg(n));
        settings.setValue(key, QStringLiteral("sixth"));
    };
    launch();
    result(QStringLiteral("set_clock_style"), {{"style", "flip"}});
    stop();
    UserDefaults::resetForTesting();
    UserDefaults saved(QStringLiteral("local.prototype.nimbrella"), QFileInfo(settingsFile()).path());
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(saved.stringValue(copy(n)), QStringLiteral("copy %1").arg(n)) << n;
    EXPECT_FALSE(saved.containsPersistent(copy(6)));
    EXPECT_TRUE(errors().contains(QStringLiteral("Settings value \"%1\" could not be read and is not kept aside (5 copies").arg(key)))
        << errors().toStdString();
}

namespace {

// Whether the process has a handler of its own for the signal.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

// A termination signal ends a start within seconds, however large the
// settings file the program reads and writes, and the file loses nothing.
TEST(LargeSettingsFile, ATerminationSignalEndsAStartWithinSeconds)
{
    constexpr int kKeys = 100000;
    const QString home = TestSupport::scratchDirectory();
    const QString preferences = home + QStringLiteral("/config/local.prototype.nimbrella");
    ASSERT_TRUE(QDir().mkpath(preferences));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/data")));
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>nimboLocalAutomationEnabled</key>\n\t<true/>\n";
    for (int i = 0; i < kKeys; ++i)
        document += "\t<key>key" + QByteArray::number(i) + "</key>\n\t<integer>" + QByteArray::number(i % 100) + "</integer>\n";
    document += "</dict>\n</plist>\n";
    const QString file = preferences + QStringLiteral("/local.prototype.nimbrella.plist");
    putFileBytes(file, document);

    QTemporaryDir runtime(QStringLiteral("/tmp/nimbrella-rt-XXXXXX"));
    QProcess app;
    ASSERT_TRUE(startProgram(app, home, runtime.path(), home + QStringLiteral("/stderr.log")));
    const auto cleanup = qScopeGuard([&app] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
    });

    // Sent as soon as the program would take the signal on its normal
    // path: the start still has the file to read or write.
    QElapsedTimer waited;
    waited.start();
    while (!catches(app.processId(), SIGTERM) && app.state() == QProcess::Running && waited.elapsed() < 120000)
        QThread::msleep(5);
    ASSERT_TRUE(catches(app.processId(), SIGTERM));
    ::kill(pid_t(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(10000));

    const PropertyList::DecodeResult kept = PropertyList::decode(fileBytes(file));
    ASSERT_TRUE(kept.ok()) << kept.error.toStdString();
    EXPECT_GE(kept.value.toMap().size(), kKeys + 1);
    EXPECT_EQ(kept.value.toMap().value(QStringLiteral("key99999")), QVariant(qint64(99)));
}

// The global look's values in a settings file without a style library are
// the look a plain start keeps, not the starter style's.
TEST_F(StoredFilesProcess, TheGlobalLookOfAFileWithoutStylesSurvivesAPlainStart)
{
    prepareSettings = [&](UserDefaults &settings) {
        putFileBytes(settings.filePath(), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>nimboLocalAutomationEnabled</key><true/>
<key>ribbedNimboWidth</key><integer>30</integer>
<key>ribbedNimboTransparency</key><real>0.3</real>
</dict></plist>
)");
    };
    launch();
    stop();
    const QVariantMap saved = PropertyList::decode(fileBytes(settingsFile())).value.toMap();
    EXPECT_EQ(saved.value("ribbedNimboWidth"), QVariant(qint64(30)));
    EXPECT_EQ(saved.value("ribbedNimboTransparency"), QVariant(0.3));
}

// What libplist would read as another value, or write so that other readers
// refuse it, is never changed without a log line: numbers in unusual
// spellings are named with what they read as, numbers and dates read only in
// part are dropped as damaged, a key given twice is named, bytes that are no
// UTF-8 are named where they were replaced, and the year 1 is written with
// four digits.
TEST_F(StoredFilesProcess, ValuesTheReaderChangesAreNamedInTheLog)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                            "<key>nimboLocalAutomationEnabled</key><true/>\n";
    const QByteArray tail = "</dict></plist>\n";
    const struct
    {
        const char *name;
        QByteArray entries;
        QStringList logged;
        QStringList written;
        QStringList gone;
    } cases[] = {
        {"numbers and dates",
         "<key>plus</key><integer>+5</integer>\n<key>spaced</key><integer> 7 </integer>\n"
         "<key>minusZero</key><integer>-0</integer>\n<key>comma</key><real>1,5</real>\n"
         "<key>trailing</key><real>1.5abc</real>\n<key>emptyReal</key><real></real>\n"
         "<key>badDate</key><date>2024-13-45T99:99:99Z</date>\n<key>firstYear</key><date>0001-01-01T00:00:00Z</date>\n"
         "<key>twice</key><integer>1</integer>\n<key>twice</key><integer>2</integer>\n",
         {R"(3 numbers read from another spelling than the one written back (plus ("+5" read as 5), spaced (" 7 " read as 7), minusZero ("-0" read as 0)))",
          "4 values dropped as damaged", "badDate (2024-13-45T99:99:99Z)", "comma (1,5)", "trailing (1.5abc)",
          "1 keys given twice, the later value kept (twice)"},
         {"<key>plus</key>\n\t<integer>5</integer>", "<key>firstYear</key>\n\t<date>0001-01-01T00:00:00Z</date>",
          "<key>twice</key>\n\t<integer>2</integer>"},
         {"comma", "trailing", "emptyReal", "badDate"}},
        {"a surrogate as a character reference", "<key>half</key><string>a&#xD800;b</string>\n",
         {"replaced by U+FFFD in 1 texts read from the file (half)"}, {}, {}},
        {"a surrogate as bytes", "<key>half</key><string>a\xED\xA0\x80" "b</string>\n",
         {"replaced by U+FFFD in 1 texts read from the file (half)"}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepareSettings = [&](UserDefaults &settings) { putFileBytes(settings.filePath(), head + c.entries + tail); };
        launch();
        result(QStringLiteral("set_text"), {{"text", "Look away"}, {"enabled", false}});
        stop();
        const QString said = errors();
        for (const QString &line : c.logged)
            EXPECT_TRUE(said.contains(line)) << line.toStdString() << "\n" << said.toStdString();
        const QString saved = QString::fromUtf8(fileBytes(settingsFile()));
        for (const QString &entry : c.written)
            EXPECT_TRUE(saved.contains(entry)) << entry.toStdString() << "\n" << saved.toStdString();
        for (const QString &key : c.gone)
            EXPECT_FALSE(saved.contains(QStringLiteral("<key>%1</key>").arg(key))) << key.toStdString();
    }
}

// A carriage return stored by a change, a control character, a U+0000, an
// entity the file declares and dates outside four-digit years change no rule
// of the reader: each value it cannot hold is kept aside as it stood and
// named, every other setting (local automation with them) is read.
TEST_F(StoredFilesProcess, OneBadValueCostsThatValueAndNeverTheSettingsFile)
{
    launch();
    result(QStringLiteral("set_text"), {{"text", "line1\r\nline2"}});
    stop();
    QByteArray file = fileBytes(settingsFile());
    ASSERT_TRUE(file.contains("line1\r\nline2")) << file.toStdString();
    file.replace("PropertyList-1.0.dtd\">", "PropertyList-1.0.dtd\" [<!ENTITY place \"declared\">]>");
    const QByteArray bad = "\t<key>oldBelow</key><integer>-9223372036854775809</integer>\n"
                           "\t<key>oldExponent</key><integer>1e3</integer>\n"
                           "\t<key>oldComma</key><real>1,5</real>\n"
                           "\t<key>oldFirst</key><date>0000-01-01T00:00:00Z</date>\n"
                           "\t<key>oldFar</key><date>292277026596-12-04T15:30:07Z</date>\n"
                           "\t<key>oldControl</key><string>a\x01</string>\n"
                           "\t<key>oldEntity</key><string>&place;</string>\n";
    file.insert(file.lastIndexOf("</dict>"), bad + QByteArray("\t<key>oldZeros</key><string>b\0c&#x0;d</string>\n", 47));
    putFileBytes(settingsFile(), file);

    startAgain();
    const QJsonObject status = call(QStringLiteral("get_status"));
    ASSERT_TRUE(status.value("ok").toBool()) << "local automation off: the file was refused\n" << errors().toStdString();
    result(QStringLiteral("set_clock_style"), {{"style", "flip"}});
    stop();
    EXPECT_FALSE(QFileInfo::exists(settingsFile() + QStringLiteral(".unreadable")));
    const QVariantMap saved = PropertyList::decode(fileBytes(settingsFile())).value.toMap();
    EXPECT_TRUE(fileBytes(settingsFile()).contains("line1\r\nline2"));
    EXPECT_EQ(saved.value("oldControl"), QVariant(QStringLiteral("a")));
    EXPECT_EQ(saved.value("oldEntity"), QVariant(QStringLiteral("declared")));
    EXPECT_EQ(saved.value("oldZeros"), QVariant(QStringLiteral("bcd")));
    for (const char *key : {"oldBelow", "oldExponent", "oldComma", "oldFirst", "oldFar"}) {
        EXPECT_FALSE(saved.contains(key)) << key;
        EXPECT_TRUE(saved.value(key + QStringLiteral(".unreadable")).toString().startsWith(u'<')) << key;
    }
    const QString said = errors();
    for (const char *line : {"5 values dropped as damaged", "oldBelow (-9223372036854775809)", "oldFar (292277026596-12-04T15:30:07Z)",
                             "kept aside as \"oldFirst.unreadable\"", "U+0001, U+0000 taken out of 2 texts read from the file"})
        EXPECT_TRUE(said.contains(QLatin1String(line))) << line << "\n" << said.toStdString();
}
