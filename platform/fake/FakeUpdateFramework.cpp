/*
 * Records the calls made by the code under test and keeps the settings in plain members. A
 * successful start() stores the host, delegate and driver, through which a test can then play the
 * updater's part.
 */
#include "platform/fake/FakeUpdateFramework.h"

namespace {
QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}
} // namespace

bool FakeUpdateFramework::start(const Host &startedHost, UpdateFrameworkDelegate *startedDelegate,
                                UpdateUserDriver *startedDriver)
{
    calls << QStringLiteral("start");
    // Copied in both cases, so a successful start clears an earlier error. A failed one leaves
    // host, delegate and userDriver as they were.
    m_error = startFailure;
    if (!startFailure.isEmpty())
        return false;
    host = startedHost;
    delegate = startedDelegate;
    userDriver = startedDriver;
    return true;
}

void FakeUpdateFramework::setAutomaticallyChecksForUpdates(bool on)
{
    calls << QStringLiteral("automaticChecks=") + onOff(on);
    m_automaticChecks = on;
}

void FakeUpdateFramework::setAutomaticallyDownloadsUpdates(bool on)
{
    calls << QStringLiteral("automaticDownloads=") + onOff(on);
    // Shares the path that announces changes; setting the same value again is recorded but emits
    // nothing.
    changeAutomaticDownloads(on);
}

void FakeUpdateFramework::checkForUpdates()
{
    // Only recorded: no check begins until the test acts through userDriver.
    calls << QStringLiteral("checkForUpdates");
}

void FakeUpdateFramework::setCanCheckForUpdates(bool can)
{
    if (m_canCheck == can)
        return;
    m_canCheck = can;
    emit canCheckForUpdatesChanged();
}

void FakeUpdateFramework::changeAutomaticDownloads(bool on)
{
    if (m_automaticDownloads == on)
        return;
    m_automaticDownloads = on;
    emit automaticallyDownloadsUpdatesChanged();
}
