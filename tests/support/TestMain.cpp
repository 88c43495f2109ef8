#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

// Every test process runs in a throw-away home: settings, Application
// Support and runtime files never touch the user's.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString home = TestSupport::temporaryHome();
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/runtime")).toUtf8());
    qputenv("HOME", home.toUtf8());
    qputenv("LANGUAGE", "en_US");

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    TestSupport::installMessageHandler();
    const int result = RUN_ALL_TESTS();
    // ctest runs a suite per process and reports it skipped on this line.
    const auto *unit = ::testing::UnitTest::GetInstance();
    if (unit->test_to_run_count() > 0 && unit->skipped_test_count() == unit->test_to_run_count())
        std::puts("All tests of this run were skipped.");
    return result;
}
