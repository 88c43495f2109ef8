/*
 * Checks a settings store that keeps each named domain in a property list file: the values it
 * returns, the bytes and permissions it leaves on disk, and what becomes of a file it cannot read
 * in full. A typical test changes a domain through one object, or plants bytes directly at its
 * filePath(), then calls UserDefaults::resetForTesting() and reads the domain through a new
 * object, so that the answer comes from disk. ExpectWarning objects count the log messages that
 * match a regular expression and are built before the call that should log. The problem reporter
 * is shared by the whole program, so a test that sets one clears it again before the locals it
 * captures go out of scope.
 */
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/WellFormedXml.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QPoint>
#include <QRegularExpression>

#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using TestSupport::freshDefaults;

namespace {
// An absent or unopenable file gives the same empty array as an empty file, so a caller that must
// tell them apart has to check for existence itself.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(UserDefaults, KeepsTypesAndReadsThemLikeTheSystemStore)
{
    auto d = freshDefaults();
    d->setValue(QStringLiteral("b"), true);
    d->setValue(QStringLiteral("i"), 7);
    d->setValue(QStringLiteral("r"), 1.5);
    d->setValue(QStringLiteral("s"), QStringLiteral("YES"));
    d->setValue(QStringLiteral("zero"), 0);

    EXPECT_EQ(d->value(QStringLiteral("b")).typeId(), QMetaType::Bool);
    // An int is widened on the way in: 7 is stored as a 64-bit integer, which is why later tests
    // compare with qint64.
    EXPECT_EQ(d->value(QStringLiteral("i")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(d->value(QStringLiteral("r")).typeId(), QMetaType::Double);

    // One row per stored key, read through all three numeric getters. The text "YES" counts as
    // true yet reads as 0, because it holds no digits; 1.5 loses its fraction as an integer and
    // gives 1; an absent key gives false, 0 and 0.0.
    struct Case { const char *key; bool asBool; qint64 asInt; double asDouble; };
    const Case cases[] = {
        {"b", true, 1, 1.0}, {"i", true, 7, 7.0}, {"r", true, 1, 1.5},
        {"s", true, 0, 0.0}, {"zero", false, 0, 0.0}, {"absent", false, 0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->boolValue(QLatin1String(c.key)), c.asBool);
        EXPECT_EQ(d->integerValue(QLatin1String(c.key)), c.asInt);
        EXPECT_DOUBLE_EQ(d->doubleValue(QLatin1String(c.key)), c.asDouble);
    }
    // The fallback passed by the caller answers for a key found nowhere; without one the same key
    // read as false in the table above.
    EXPECT_TRUE(d->boolValue(QStringLiteral("absent"), true));
    EXPECT_EQ(d->stringValue(QStringLiteral("i")), QStringLiteral("7"));
    // A value of another type is not wrapped into a list of one: asking for the text "YES" as an
    // array gives an empty array.
    EXPECT_TRUE(d->arrayValue(QStringLiteral("s")).isEmpty());
}

TEST(UserDefaults, RegisteredDefaultsSitUnderPersistentValuesAndAreNeverWritten)
{
    auto d = freshDefaults();
    d->registerDefaults({{QStringLiteral("showDockIcon"), false}, {QStringLiteral("n"), 3}});
    // A registered default counts for contains() but not for containsPersistent(), and registering
    // it alone must not create the domain's file.
    EXPECT_TRUE(d->contains(QStringLiteral("showDockIcon")));
    EXPECT_FALSE(d->containsPersistent(QStringLiteral("showDockIcon")));
    EXPECT_FALSE(QFileInfo::exists(d->filePath()));

    d->setValue(QStringLiteral("n"), 5);
    EXPECT_EQ(d->integerValue(QStringLiteral("n")), 5);
    // Removing takes away only the stored 5. The registered 3 below it shows through again, so the
    // key does not read as 0 like an absent one.
    d->remove(QStringLiteral("n"));
    EXPECT_EQ(d->integerValue(QStringLiteral("n")), 3);
}

TEST(UserDefaults, WritesAtomicallyWithOwnerOnlyPermissionsAndSurvivesAReload)
{
    auto d = freshDefaults();
    const QString name = d->domainName();
    d->setValue(QStringLiteral("list"), QVariantList{1, QStringLiteral("two")});
    d->setValue(QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), true}});

    const QFileInfo file(d->filePath());
    ASSERT_TRUE(file.exists());
    // Modes are octal: the file can be read and written by its owner alone, and the folder around
    // it can be entered by its owner alone.
    EXPECT_EQ(TestSupport::fileMode(file.absoluteFilePath()), 0600);
    EXPECT_EQ(TestSupport::fileMode(file.absolutePath()), 0700);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(file.absolutePath()).entryList({name + QStringLiteral("*")}, QDir::Files).size(), 1);

    const QString path = d->filePath();
    // The first object goes before the shared state is reset, so the list and map below have to be
    // read back from the file and not from memory.
    d.reset();
    UserDefaults::resetForTesting();
    UserDefaults again(name);
    EXPECT_EQ(again.arrayValue(QStringLiteral("list")), (QVariantList{qint64(1), QStringLiteral("two")}));
    EXPECT_TRUE(again.dictionaryValue(QStringLiteral("map")).value(QStringLiteral("k")).toBool());
}

TEST(UserDefaults, CorruptDomainFileIsKeptAsideAndReportedNotOverwritten)
{
    const QString name = QStringLiteral("test.corrupt");
    UserDefaults probe(name);
    const QString path = probe.filePath();
    // Asking for the path writes nothing, so the folder may not exist yet and opening the file
    // below would fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block closes the file at its end, which flushes the buffered bytes before the
        // store reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<plist><dict><key>precious</key><string>unfinished");
    }
    UserDefaults::resetForTesting();

    QString reportedDomain, reportedPath;
    // The callback holds references to the two strings above, so it must be replaced before they
    // go out of scope, even though later tests would not look at them.
    UserDefaults::setProblemReporter([&](const QString &domain, const QString &aside) {
        reportedDomain = domain;
        reportedPath = aside;
    });
    TestSupport::ExpectWarning warning(QStringLiteral("could not be read"));
    UserDefaults d(name);
    EXPECT_FALSE(d.contains(QStringLiteral("precious")));
    // This write creates a new file at the original path. Had the damaged file not been moved away
    // first, its text would be lost here.
    d.setValue(QStringLiteral("fresh"), 1);
    UserDefaults::setProblemReporter({});

    EXPECT_EQ(reportedDomain, name);
    // The reporter receives the place the damaged file was moved to, which is the original path
    // with a suffix, so the user can be told where to find it.
    EXPECT_EQ(reportedPath, path + QStringLiteral(".unreadable"));
    QFile aside(reportedPath);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aside.readAll().contains("precious"));
    EXPECT_EQ(warning.matches(), 1);
}

TEST(UserDefaults, WholeDomainsCanBeReadWrittenAndRemovedByName)
{
    auto d = freshDefaults();
    const QString other = d->domainName() + QStringLiteral(".other");
    // The domain argument directs the write: the object belongs to one domain but fills another.
    // The next lines read it both through this object and through an object of the other domain,
    // which must agree.
    d->setPersistentDomain({{QStringLiteral("a"), 1}}, other);
    EXPECT_EQ(d->persistentDomain(other).value(QStringLiteral("a")).toLongLong(), 1);
    EXPECT_EQ(UserDefaults(other).integerValue(QStringLiteral("a")), 1);
    d->removePersistentDomain(other);
    EXPECT_TRUE(d->persistentDomain(other).isEmpty());
    // The removal has to be visible to a new object too, with no reset between, so objects of one
    // domain may not hold stale copies.
    EXPECT_FALSE(UserDefaults(other).contains(QStringLiteral("a")));
}

TEST(UserDefaults, RefusesValuesThatAreNotPropertyListTypes)
{
    auto d = freshDefaults();
    TestSupport::ExpectWarning warning(QStringLiteral("non-property-list"));
    // QPoint fits in a QVariant but has no property list form. The value is dropped with one
    // warning, and the key stays absent instead of holding an empty value.
    d->setValue(QStringLiteral("p"), QPoint(1, 2));
    EXPECT_FALSE(d->contains(QStringLiteral("p")));
    EXPECT_EQ(warning.matches(), 1);
}

// A U+0000 cannot be stored: were a value holding one refused, a document
// saved as one value (the style library) would never be saved again. The
// character is taken out, the log names where it was, and the rest is saved.
TEST(UserDefaults, TextWithU0000IsStoredWithoutItAndStopsNoLaterSave)
{
    const QString nul(QChar(0));
    auto d = freshDefaults();
    const QString name = d->domainName();
    {
        // The three texts are "a\0b", the list entry "\0c" and the key "k\0ey": keys inside a
        // document are cleaned and counted like values. The path in the message leads to the first
        // of them through the map and the list index.
        TestSupport::ExpectWarning warning(QStringLiteral("U\\+0000 taken out of 3 texts .*doc/styles\\[0\\]/text"));
        d->setValue(QStringLiteral("doc"),
                    QVariantMap{{QStringLiteral("styles"),
                                 QVariantList{QVariantMap{{QStringLiteral("text"), QStringLiteral("a") + nul + QStringLiteral("b")}},
                                              QStringList{nul + QStringLiteral("c")}}},
                                {QStringLiteral("k") + nul + QStringLiteral("ey"), 1}});
        EXPECT_EQ(warning.matches(), 1);
    }
    {
        // Two calls, two messages: one for the value and one for the whole domain, each with a
        // single text. The count is kept in this block so that it does not mix with the one above.
        TestSupport::ExpectWarning warning(QStringLiteral("U\\+0000 taken out of 1 texts"));
        // A text of nothing but U+0000 becomes an empty text and is still stored; the check after
        // the reload expects an empty string and not an absent key.
        d->setValue(QStringLiteral("plain"), nul);
        d->setPersistentDomain({{QStringLiteral("x"), QStringLiteral("y") + nul}}, name + QStringLiteral(".other"));
        EXPECT_EQ(warning.matches(), 2);
    }
    {
        // A key is the program's own: one holding U+0000 is refused whole.
        TestSupport::ExpectWarning warning(QStringLiteral("key holding U\\+0000"));
        d->setValue(QStringLiteral("bad") + nul, 1);
        EXPECT_EQ(warning.matches(), 1);
    }
    // An ordinary save after the three odd ones shows that none of them left the domain in a state
    // that can no longer be written.
    d->setValue(QStringLiteral("later"), QStringLiteral("saved"));
    EXPECT_TRUE(d->lastWriteError().isEmpty()) << d->lastWriteError().toStdString();

    d.reset();
    UserDefaults::resetForTesting();
    UserDefaults again(name);
    // The shape changes slightly on the way through the file: the QStringList comes back as a
    // QVariantList, the key "k\0ey" as "key", and the int as a qint64.
    const QVariantMap expected{{QStringLiteral("styles"),
                                QVariantList{QVariantMap{{QStringLiteral("text"), QStringLiteral("ab")}}, QVariantList{QStringLiteral("c")}}},
                               {QStringLiteral("key"), qint64(1)}};
    EXPECT_EQ(again.dictionaryValue(QStringLiteral("doc")), expected);
    EXPECT_EQ(again.value(QStringLiteral("plain")), QVariant(QString()));
    EXPECT_EQ(again.stringValue(QStringLiteral("later")), QStringLiteral("saved"));
    // The three are doc, plain and later. The refused key is not among them, and the value x
    // belongs to the other domain.
    EXPECT_EQ(again.persistentValues().size(), 3);
    EXPECT_EQ(UserDefaults(name + QStringLiteral(".other")).stringValue(QStringLiteral("x")), QStringLiteral("y"));
}

// The other characters XML cannot hold are taken out as U+0000 is, wherever
// they reach the store (a value, a key inside a document, a whole domain,
// a file an earlier version wrote raw), and the file stays one XML readers
// take; what XML holds stays as it is.
TEST(UserDefaults, CharactersXmlCannotHoldAreTakenOutAndTheFileStaysWellFormed)
{
    // The last member is a regular expression fragment, hence the escaped plus signs. In the last
    // row both halves exist but in the wrong order, so neither forms a pair and the message has to
    // name both.
    const struct
    {
        const char *name;
        QString character;
        const char *named;
    } refused[] = {
        {"U+0001", QString(QChar(0x1)), "U\\+0001"},
        {"U+001F", QString(QChar(0x1f)), "U\\+001F"},
        {"vertical tab", QString(QChar(0xb)), "U\\+000B"},
        {"U+FFFE", QString(QChar(0xfffe)), "U\\+FFFE"},
        {"U+FFFF", QString(QChar(0xffff)), "U\\+FFFF"},
        {"a lone high surrogate", QString(QChar(0xd800)), "U\\+D800"},
        {"a lone low surrogate", QString(QChar(0xdfff)), "U\\+DFFF"},
        {"halves in the wrong order", QString(QChar(0xdc00)) + QChar(0xd83d), "U\\+DC00, U\\+D83D"},
    };
    // Text that must come back unchanged, chosen close to the refused characters: tab, line feed
    // and carriage return are the control characters below U+0020 that XML takes, U+FFFD sits just
    // below U+FFFE, and 0xDBFF with 0xDFFF is a proper pair that makes U+10FFFF, the highest code
    // point.
    const QString held = QStringLiteral("tab\tline\nreturn\r del\x7f ok\xfffd 😀 ") + QChar(0xdbff) + QChar(0xdfff);
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        auto d = freshDefaults();
        const QString name = d->domainName();
        {
            // The two texts are the value under a and the key b, to which the character was
            // appended. The value of b is the permitted text and must not add to the count.
            TestSupport::ExpectWarning warning(QStringLiteral("%1 taken out of 2 texts before storing them \\(doc/a, doc/b").arg(QLatin1String(c.named)));
            d->setValue(QStringLiteral("doc"), QVariantMap{{QStringLiteral("a"), QStringLiteral("x") + c.character + QStringLiteral("y")},
                                                           {QStringLiteral("b") + c.character, held}});
            EXPECT_EQ(warning.matches(), 1);
        }
        {
            // Seven characters cover one escaped name such as U\+0001. For the row with two
            // surrogates this cuts the pattern to U\+DC00, so only the first name has to follow
            // "key holding".
            TestSupport::ExpectWarning warning(QStringLiteral("key holding %1").arg(QLatin1String(c.named).left(7)));
            d->setValue(QStringLiteral("bad") + c.character, 1);
            EXPECT_EQ(warning.matches(), 1);
        }
        {
            TestSupport::ExpectWarning warning(QStringLiteral("\\.other: %1 taken out of 1 texts before storing them \\(x\\)").arg(QLatin1String(c.named)));
            // The permitted text begins with a tab, so a lone high surrogate placed before it
            // stays unpaired and is still taken out.
            d->setPersistentDomain({{QStringLiteral("x"), c.character + held}}, name + QStringLiteral(".other"));
            EXPECT_EQ(warning.matches(), 1);
        }
        // Reading the values back would not show that other XML readers accept the file, so the
        // raw bytes of both domains are checked as well.
        const QByteArray saved = fileBytes(d->filePath());
        EXPECT_TRUE(WellFormedXml::check(saved)) << saved.toStdString();
        EXPECT_TRUE(WellFormedXml::check(fileBytes(UserDefaults(name + QStringLiteral(".other")).filePath())));
        d.reset();
        UserDefaults::resetForTesting();
        UserDefaults again(name);
        EXPECT_EQ(again.dictionaryValue(QStringLiteral("doc")),
                  (QVariantMap{{QStringLiteral("a"), QStringLiteral("xy")}, {QStringLiteral("b"), held}}));
        EXPECT_EQ(UserDefaults(name + QStringLiteral(".other")).stringValue(QStringLiteral("x")), held);
    }

    // Written raw by an earlier version.
    auto d = freshDefaults();
    const QString name = d->domainName();
    const QString path = d->filePath();
    // The object is used only to learn a free domain name and its path; it must be gone, and the
    // shared state reset, before the file is planted by hand.
    d.reset();
    UserDefaults::resetForTesting();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The space after each of the first two escapes matters: a hexadecimal escape takes every hex
    // digit that follows, so without it the letters b and c would become part of the character
    // code.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "\t<key>text</key>\n\t<string>a\x01 b\x1f c\x0b</string>\n"
               "\t<key>list</key>\n\t<array>\n\t\t<string>ok</string>\n\t\t<string>\x02</string>\n\t</array>\n"
               "</dict>\n</plist>\n");
    file.close();
    // The list comes first in the message although text comes first in the file, because a
    // QVariantMap is ordered by key. That puts U+0002 from list[1] ahead of the three characters
    // from text.
    TestSupport::ExpectWarning warning(QStringLiteral("Settings domain %1: U\\+0002, U\\+0001, U\\+001F, U\\+000B taken out of 2 "
                                                      "texts read from the file; the file is rewritten without them at "
                                                      "the next change \\(list\\[1\\], text\\)").arg(name));
    UserDefaults read(name);
    EXPECT_EQ(read.stringValue(QStringLiteral("text")), QStringLiteral("a b c"));
    // The entry that held only U+0002 stays in the list as an empty text, so the positions of the
    // other entries do not shift.
    EXPECT_EQ(read.value(QStringLiteral("list")), QVariant(QVariantList{QStringLiteral("ok"), QString()}));
    EXPECT_EQ(warning.matches(), 1);
    // Any change to the domain will do: it causes the rewrite that the message announced, after
    // which the file must be well-formed.
    read.setValue(QStringLiteral("later"), true);
    EXPECT_TRUE(WellFormedXml::check(fileBytes(path))) << fileBytes(path).toStdString();
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    auto d = freshDefaults();
    std::vector<std::thread> threads;
    // All four threads share one object and write different keys, k0_0 to k3_24. The thread number
    // is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                d->setValue(QStringLiteral("k%1_%2").arg(t).arg(i), i);
        });
    for (auto &th : threads)
        th.join();
    // 4 threads with 25 keys each give 100. A lost update in memory shows here; one lost only on
    // the way to the file shows in the second count, made after the reset.
    EXPECT_EQ(d->persistentValues().size(), 100);
    const QString name = d->domainName();
    UserDefaults::resetForTesting();
    EXPECT_EQ(UserDefaults(name).persistentValues().size(), 100);
}

namespace {

// The path is returned even if the file could not be opened, so the call can stand inside another;
// a failed write shows up in the checks of the calling test.
QString writeDomainFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// Encoded once and compared byte for byte later, so that a file which was read and written back
// with equal values but other bytes would also be noticed.
const QByteArray kSolidStyle = PropertyList::encode(QVariantMap{{QStringLiteral("nimboStyle"), QStringLiteral("solid")}},
                                                    PropertyList::Format::Xml);

} // namespace

// A domain file that exists but cannot be opened is never replaced: the run
// keeps its changes in memory and says so once.
TEST(UserDefaults, UnopenableDomainFileIsLeftAsItIs)
{
    struct Case
    {
        const char *name;
        // Puts the obstacle at the domain's path and returns whether that worked, so a case that
        // could not be set up stops the test instead of passing for the wrong reason.
        std::function<bool(const QString &path, const QString &scratch)> plant;
    };
    const Case cases[] = {
        {"symbolic link", [](const QString &path, const QString &scratch) {
             // The real file lies in the scratch folder and only the link stands at the domain's
             // path. Replacing the link would leave the real file intact but cut it off, so the
             // link and its target are both checked.
             return QFile::link(writeDomainFile(scratch + QStringLiteral("/real.plist"), kSolidStyle), path);
         }},
        {"no permission", [](const QString &path, const QString &) {
             writeDomainFile(path, kSolidStyle);
             return ::chmod(QFile::encodeName(path).constData(), 0) == 0;
         }},
        {"named pipe", [](const QString &path, const QString &) {
             // Opening a pipe for reading normally waits until someone opens it for writing. A
             // store that did so would hang in this case.
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         }},
        {"folder", [](const QString &path, const QString &) { return QDir().mkpath(path); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions do not stop root; the other cases cover the same path.
        if (QByteArray(c.name) == "no permission" && ::geteuid() == 0)
            continue;
        // Each case gets a domain of its own, such as test.unopenable.symbolic_link, so an
        // obstacle left by one case cannot affect the next.
        const QString name = QStringLiteral("test.unopenable.") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString path = UserDefaults(name).filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(c.plant(path, TestSupport::scratchDirectory()));
        const QFileInfo before(path);
        const QString linkTarget = before.symLinkTarget();
        UserDefaults::resetForTesting();

        QStringList reports;
        // Both arguments are joined into one text, so the list shows how often the reporter was
        // called as well as with what. A report without a second path ends in the bar.
        UserDefaults::setProblemReporter([&](const QString &domain, const QString &aside) { reports << domain + QLatin1Char('|') + aside; });
        TestSupport::ExpectWarning warning(QStringLiteral("cannot be opened"));
        UserDefaults d(name);
        EXPECT_FALSE(d.contains(QStringLiteral("nimboStyle")));
        d.setValue(QStringLiteral("nimboStyle"), QStringLiteral("glass"));
        d.setPersistentDomain({{QStringLiteral("other"), 1}}, name);
        UserDefaults::setProblemReporter({});

        // Setting the whole domain replaces what was there, so the "glass" set just before is gone
        // and only the new key is left.
        EXPECT_EQ(d.persistentValues(), (QVariantMap{{QStringLiteral("other"), qint64(1)}})); // in memory for this run
        EXPECT_FALSE(d.lastWriteError().isEmpty());
        // One read and two attempted changes lead to a single report, and its second part is empty
        // because the file was not moved anywhere.
        EXPECT_EQ(reports, QStringList{name + QLatin1Char('|')});
        EXPECT_EQ(warning.matches(), 1);
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), linkTarget);
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable")));
        // The target is empty except in the link case, where the file behind the link must still
        // hold the planted bytes.
        if (!linkTarget.isEmpty())
            EXPECT_EQ(AtomicFile::read(linkTarget, 1 << 16).data, kSolidStyle);
        // The file has to be made readable again before its contents can be compared.
        if (QByteArray(c.name) == "no permission") {
            ::chmod(QFile::encodeName(path).constData(), 0600);
            EXPECT_EQ(AtomicFile::read(path, 1 << 16).data, kSolidStyle);
        }
    }
}

TEST(UserDefaults, SecondUnreadableFileKeepsTheFirstCopy)
{
    const QString name = QStringLiteral("test.twice-corrupt");
    const QString path = UserDefaults(name).filePath();
    // The change at the end of the first round puts a good file at the path; the second round
    // overwrites it with other damaged text, so there are two different files to keep.
    for (const QByteArray &bad : {QByteArray("<plist><dict><key>first</key>"), QByteArray("<plist><dict><key>second</key>")}) {
        writeDomainFile(path, bad);
        UserDefaults::resetForTesting();
        TestSupport::ExpectWarning warning(QStringLiteral("could not be read"));
        UserDefaults(name).setValue(QStringLiteral("fresh"), 1);
        EXPECT_EQ(warning.matches(), 1);
    }
    EXPECT_TRUE(AtomicFile::read(path + QStringLiteral(".unreadable"), 100).data.contains("first"));
    // The name for the first copy is taken by now, so the second gets a number. Reusing the name
    // would have destroyed the first copy.
    EXPECT_TRUE(AtomicFile::read(path + QStringLiteral(".unreadable-2"), 100).data.contains("second"));
}

TEST(UserDefaults, TemporaryFilesOfAKilledWriterGoWhenTheDomainIsRead)
{
    const QString name = QStringLiteral("test.stale-temporaries");
    const QString path = UserDefaults(name).filePath();
    writeDomainFile(path, kSolidStyle);
    // Two neighbours of the domain file: one ends in six mixed characters like a temporary file's
    // name, the other in an ordinary word. Only the first may be deleted.
    writeDomainFile(path + QStringLiteral(".Xy12Zw"), "half a write");
    writeDomainFile(path + QStringLiteral(".notes"), "not ours");
    UserDefaults::resetForTesting();
    // The clean-up happens as the domain is read, so this line has to come before the two checks
    // on the files.
    EXPECT_EQ(UserDefaults(name).stringValue(QStringLiteral("nimboStyle")), QStringLiteral("solid"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".Xy12Zw")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".notes")));
}

// Whatever else the file holds (a carriage return, a control character, an
// entity of its own), a value the program cannot hold costs that value
// alone: it is kept aside in the file as it stood and named in the log, and
// every other setting is read.
TEST(UserDefaults, OneBadValueCostsThatValueNeverTheFile)
{
    // The dictionary is left open here; each case adds its entries and the closing tags follow
    // when the document is put together.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>kept</key>\n\t<true/>\n";
    // Each case lists the entries to add, the keys whose values are unusable and the values that
    // must still be read. The U+0000 case passes the length 72 explicitly because its literal
    // holds a zero byte, at which a plain C string would end.
    const struct
    {
        const char *name;
        QByteArray entries;
        QStringList bad; // keys whose values are kept aside
        QVariantMap read; // besides "kept"
        QString logged = QString(); // also
    } cases[] = {
        {"a carriage return and numbers libplist reads as others",
         "\t<key>text</key>\n\t<string>line1\r\nline2</string>\n"
         "\t<key>i1</key><integer>-9223372036854775809</integer><key>i2</key><integer>18446744073709551616</integer>"
         "<key>i3</key><integer>1e3</integer><key>i4</key><integer>09</integer><key>r1</key><real>1,5</real>"
         "<key>r2</key><real>1.5abc</real><key>r3</key><real/><key>d1</key><date>2024-13-45T99:99:99Z</date>\n",
         {"i1", "i2", "i3", "i4", "r1", "r2", "r3", "d1"},
         {{"text", QStringLiteral("line1\r\nline2")}}},
        {"a control character", "\t<key>text</key><string>a\x01</string><key>i</key><integer>+5</integer>"
                                "<key>r</key><real>1.5abc</real>",
         {"r"}, {{"text", QStringLiteral("a")}, {"i", qint64(5)}},
         "U\\+0001 taken out of 1 texts read from the file.*\\(text\\)|\\(i \\(\"\\+5\" read as 5\\)\\)"},
        {"dates outside four-digit years",
         "<key>d1</key><date>-0001-01-01T00:00:00Z</date><key>d2</key><date>10000-01-01T00:00:00Z</date>"
         "<key>d3</key><date>0000-01-01T00:00:00Z</date><key>d4</key><date>292277026596-12-04T15:30:07Z</date>"
         "<key>fine</key><date>9999-12-31T23:59:59Z</date>",
         {"d1", "d2", "d3", "d4"}, {{"fine", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)}}},
        {"U+0000", QByteArray("<key>raw</key><string>a\0b</string><key>ref</key><string>c&#x0;d</string>", 72), {},
         {{"raw", QStringLiteral("ab")}, {"ref", QStringLiteral("cd")}},
         "U\\+0000 taken out of 2 texts read from the file.*\\(raw, ref\\)"},
        {"an entity declared and used", "<key>used</key><string>&e;</string><key>undeclared</key><string>&u;</string>",
         {"undeclared"}, {{"used", QStringLiteral("declared")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto d = freshDefaults();
        const QString name = d->domainName();
        const QString path = d->filePath();
        d.reset();
        UserDefaults::resetForTesting();
        QByteArray document = head + c.entries + "</dict>\n</plist>\n";
        // The entity e has to be declared ahead of the root element. Only the opening tag matches
        // the searched text, since the closing one begins with "</", so the declaration is put in
        // once. The entity u stays undeclared.
        if (QByteArray(c.name).startsWith("an entity"))
            document.replace("<plist", "<!DOCTYPE plist [<!ENTITY e \"declared\">]>\n<plist");
        ASSERT_TRUE(AtomicFile::write(path, document, 0600));
        QVariantMap expected = c.read;
        expected.insert("kept", true);
        {
            // Counts the message for a file given up as a whole, which must not appear: damage to
            // single values may not cost the file.
            TestSupport::ExpectWarning refused(QStringLiteral("could not be read"));
            TestSupport::ExpectWarning damaged(QStringLiteral("%1 values dropped as damaged").arg(c.bad.size()));
            TestSupport::ExpectWarning aside(QStringLiteral("is kept aside as"));
            std::optional<TestSupport::ExpectWarning> logged;
            if (!c.logged.isEmpty())
                logged.emplace(c.logged);
            UserDefaults read(name);
            QVariantMap values = read.persistentValues();
            for (const QString &key : c.bad) {
                // Taking each kept copy out of the map leaves the good values alone for the
                // comparison below. A missing copy gives an empty text, which fails the next
                // check.
                const QString markup = values.take(key + QStringLiteral(".unreadable")).toString();
                // The copy must be the markup exactly as it stood, tags included, for example
                // <integer>1e3</integer> for i3.
                EXPECT_TRUE(markup.startsWith(QLatin1Char('<')) && document.contains(markup.toUtf8())) << key.toStdString();
            }
            EXPECT_EQ(values, expected);
            EXPECT_EQ(refused.matches(), 0);
            // The summary is logged once however many values are damaged, while the message about
            // a kept copy comes once per value. The first case has 8 bad keys, so it expects 1 and
            // 8.
            EXPECT_EQ(damaged.matches(), c.bad.isEmpty() ? 0 : 1);
            EXPECT_EQ(aside.matches(), c.bad.size());
            // The pattern of the control character case accepts either of two messages, so more
            // than one match is allowed.
            if (logged)
                EXPECT_GE(logged->matches(), 1);
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable")));
            // Reading alone is not expected to change the file; this change has the domain written
            // back for the second half of the test.
            read.setValue(QStringLiteral("later"), 1);
        }
        // Written back without the damaged values, their copies kept.
        UserDefaults::resetForTesting();
        TestSupport::ExpectWarning quiet(QStringLiteral("damaged|kept aside|taken out"));
        const QVariantMap again = UserDefaults(name).persistentValues();
        EXPECT_EQ(quiet.matches(), 0);
        // The one added is the key later. In the first case that makes 2 good values, 1 later and
        // 8 kept copies, 11 in all.
        EXPECT_EQ(again.size(), expected.size() + 1 + c.bad.size());
        for (const QString &key : c.bad)
            EXPECT_TRUE(again.contains(key + QStringLiteral(".unreadable")));
        EXPECT_EQ(again.value("kept"), QVariant(true));
    }
}

TEST(UserDefaults, ALargeDomainIsReadAndWrittenWholeAndTheLogSaysItIsLarge)
{
    QVariantMap values;
    for (int i = 0; i < 150000; ++i)
        values.insert(QStringLiteral("key%1").arg(i), qint64(i % 100));
    const QByteArray xml = PropertyList::encode(values, PropertyList::Format::Xml);
    // Makes sure the generated document really passes 4 MiB; if the encoding became more compact,
    // the test would stop here instead of quietly checking a smaller file.
    ASSERT_GT(xml.size(), 4 * 1024 * 1024);
    const QString name = QStringLiteral("test.large");
    const QString path = UserDefaults(name).filePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(AtomicFile::write(path, xml, 0600));
    UserDefaults::resetForTesting();
    // The message contains dots and parentheses, which mean something else in a regular
    // expression, so the text is escaped to match literally.
    TestSupport::ExpectWarning warning(QRegularExpression::escape(
        QStringLiteral("Settings domain test.large is large (%1 bytes, 150000 keys)").arg(xml.size())));
    UserDefaults d(name);
    EXPECT_EQ(d.persistentValues(), values);
    EXPECT_EQ(warning.matches(), 1);
    d.setValue(QStringLiteral("key7"), QStringLiteral("changed"));
    UserDefaults::resetForTesting();
    // The expected map gets the same change: key7 held the number 7 and now holds text, while the
    // other 149999 keys must come back as they were.
    values.insert(QStringLiteral("key7"), QStringLiteral("changed"));
    TestSupport::ExpectWarning again(QStringLiteral("Settings domain test.large is large"));
    EXPECT_EQ(UserDefaults(name).persistentValues(), values);
    EXPECT_EQ(again.matches(), 1);
    UserDefaults(name).removePersistentDomain(name);

    // A domain of ordinary size says nothing.
    auto small = freshDefaults();
    small->setValue(QStringLiteral("a"), 1);
    UserDefaults::resetForTesting();
    // The message belongs to reading a domain, so the state is reset first; otherwise the silence
    // could come from the file not being read at all.
    TestSupport::ExpectWarning none(QStringLiteral("is large"));
    EXPECT_EQ(UserDefaults(small->domainName()).integerValue(QStringLiteral("a")), 1);
    EXPECT_EQ(none.matches(), 0);
}

// Changes made while writes are held are written once, as the last hold
// ends, each domain whole; nothing is lost and nothing written before.
TEST(UserDefaults, HeldWritesAreWrittenOnceAsTheLastHoldEnds)
{
    auto d = freshDefaults();
    auto other = freshDefaults();
    d->setValue(QStringLiteral("before"), 1);
    // The bytes before the hold are the reference: as long as any hold lives, the file has to stay
    // equal to them.
    const QByteArray written = fileBytes(d->filePath());
    {
        UserDefaults::WriteHold outer;
        {
            // Holds can be nested. The end of this inner one must not write anything, because the
            // outer one is still alive.
            UserDefaults::WriteHold inner;
            d->setValue(QStringLiteral("a"), 2);
            d->remove(QStringLiteral("before"));
            other->setValue(QStringLiteral("b"), true);
        }
        d->setValue(QStringLiteral("c"), QStringLiteral("three"));
        // Checked after the inner hold has ended and after one more change. The second domain had
        // no file before, so for it the check is that none has appeared.
        EXPECT_EQ(fileBytes(d->filePath()), written);
        EXPECT_FALSE(QFileInfo::exists(other->filePath()));
        // Reading does not wait for the file: a value set under the hold is returned at once from
        // memory.
        EXPECT_EQ(d->integerValue(QStringLiteral("a")), 2);
    }
    UserDefaults::resetForTesting();
    // The outer hold ended with the block above, so the file now has both changes and the removal
    // of "before", made at different depths.
    EXPECT_EQ(UserDefaults(d->domainName()).persistentValues(),
              (QVariantMap{{QStringLiteral("a"), qint64(2)}, {QStringLiteral("c"), QStringLiteral("three")}}));
    // A hold is not tied to one domain: the change to the second object was held back and written
    // as well.
    EXPECT_EQ(UserDefaults(other->domainName()).persistentValues(), (QVariantMap{{QStringLiteral("b"), true}}));
}
