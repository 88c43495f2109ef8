// The self-check's throw-away settings suites never live beside the user's
// settings: a run ended while one of them exists (interrupted, timed out, or
// ended by the watchdog, which skips every clean-up) would leave it there.
// Watched as the scenarios run, since each removes its suite again when it
// ends normally.
#include "main/Nimbrella.h"
#include "platform/AppPaths.h"
#include "restore/LaunchedControllerTest.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The names of entries created in (or moved into) a folder while it is watched.
class CreatedEntries
{
public:
    explicit CreatedEntries(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~CreatedEntries()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isWatching() const { return m_fd >= 0 && m_watch >= 0; }
    QStringList names()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    m_names << QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_names;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    QStringList m_names;
};

using SelfCheckThrowAwaySuites = LaunchedControllerTest;

TEST_F(SelfCheckThrowAwaySuites, StayOutOfTheUsersSettingsFolder)
{
    ASSERT_TRUE(QDir().mkpath(AppPaths::preferences()));
    const QString standardFile = UserDefaults::standard().filePath();
    const QString standardName = QFileInfo(standardFile).fileName();

    const std::vector<std::pair<const char *, std::function<bool()>>> scenarios = {
        {"displayStyleMenu", [this] { return controller->testDisplayStyleMenu(); }},
        {"scheduleAndReminderDefaults", [this] { return controller->testScheduleAndReminderDefaults(); }},
        {"modeScriptConfiguration", [this] { return controller->testModeScriptConfiguration(); }},
        {"onboardingLaunchPolicy", [this] { return controller->testOnboardingLaunchPolicy(); }},
        {"reminderBackdrop", [this] { return controller->testReminderBackdrop(); }},
    };
    for (const auto &[name, run] : scenarios) {
        SCOPED_TRACE(name);
        CreatedEntries settings(AppPaths::preferences());
        ASSERT_TRUE(settings.isWatching());
        EXPECT_TRUE(run()) << "the scenario must pass for its suite to count";
        QStringList foreign;
        // The standard domain's own file and its write-through temporaries
        // belong there; anything else is a suite of the run.
        for (const QString &entry : settings.names())
            if (entry != standardName && !entry.startsWith(standardName + QLatin1Char('.')))
                foreign << entry;
        foreign.removeDuplicates();
        EXPECT_TRUE(foreign.isEmpty()) << "made beside the user's settings: " << foreign.join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
