#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>

#include <thread>

#include <gtest/gtest.h>

using TestSupport::freshDefaults;

TEST(UserDefaults, KeepsTypesAndReadsThemLikeTheSystemStore)
{
    auto d = freshDefaults();
    d->setValue(QStringLiteral("b"), true);
    d->setValue(QStringLiteral("i"), 7);
    d->setValue(QStringLiteral("r"), 1.5);
    d->setValue(QStringLiteral("s"), QStringLiteral("YES"));
    d->setValue(QStringLiteral("zero"), 0);

    EXPECT_EQ(d->value(QStringLiteral("b")).typeId(), QMetaType::Bool);
    EXPECT_EQ(d->value(QStringLiteral("i")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(d->value(QStringLiteral("r")).typeId(), QMetaType::Double);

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
    EXPECT_TRUE(d->boolValue(QStringLiteral("absent"), true));
    EXPECT_EQ(d->stringValue(QStringLiteral("i")), QStringLiteral("7"));
    EXPECT_TRUE(d->arrayValue(QStringLiteral("s")).isEmpty());
}

TEST(UserDefaults, RegisteredDefaultsSitUnderPersistentValuesAndAreNeverWritten)
{
    auto d = freshDefaults();
    d->registerDefaults({{QStringLiteral("showDockIcon"), false}, {QStringLiteral("n"), 3}});
    EXPECT_TRUE(d->contains(QStringLiteral("showDockIcon")));
    EXPECT_FALSE(d->containsPersistent(QStringLiteral("showDockIcon")));
    EXPECT_FALSE(QFileInfo::exists(d->filePath()));

    d->setValue(QStringLiteral("n"), 5);
    EXPECT_EQ(d->integerValue(QStringLiteral("n")), 5);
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
    EXPECT_EQ(TestSupport::fileMode(file.absoluteFilePath()), 0600);
    EXPECT_EQ(TestSupport::fileMode(file.absolutePath()), 0700);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(file.absolutePath()).entryList({name + QStringLiteral("*")}, QDir::Files).size(), 1);

    const QString path = d->filePath();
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<plist><dict><key>precious</key><string>unfinished");
    }
    UserDefaults::resetForTesting();

    QString reportedDomain, reportedPath;
    UserDefaults::setProblemReporter([&](const QString &domain, const QString &aside) {
        reportedDomain = domain;
        reportedPath = aside;
    });
    TestSupport::ExpectWarning warning(QStringLiteral("could not be read"));
    UserDefaults d(name);
    EXPECT_FALSE(d.contains(QStringLiteral("precious")));
    d.setValue(QStringLiteral("fresh"), 1);
    UserDefaults::setProblemReporter({});

    EXPECT_EQ(reportedDomain, name);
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
    d->setPersistentDomain({{QStringLiteral("a"), 1}}, other);
    EXPECT_EQ(d->persistentDomain(other).value(QStringLiteral("a")).toLongLong(), 1);
    EXPECT_EQ(UserDefaults(other).integerValue(QStringLiteral("a")), 1);
    d->removePersistentDomain(other);
    EXPECT_TRUE(d->persistentDomain(other).isEmpty());
    EXPECT_FALSE(UserDefaults(other).contains(QStringLiteral("a")));
}

TEST(UserDefaults, RefusesValuesThatAreNotPropertyListTypes)
{
    auto d = freshDefaults();
    TestSupport::ExpectWarning warning(QStringLiteral("non-property-list"));
    d->setValue(QStringLiteral("p"), QPoint(1, 2));
    EXPECT_FALSE(d->contains(QStringLiteral("p")));
    EXPECT_EQ(warning.matches(), 1);
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    auto d = freshDefaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                d->setValue(QStringLiteral("k%1_%2").arg(t).arg(i), i);
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(d->persistentValues().size(), 100);
    const QString name = d->domainName();
    UserDefaults::resetForTesting();
    EXPECT_EQ(UserDefaults(name).persistentValues().size(), 100);
}
