/*
 * Puts the notice tests on fake services that a test drives by hand. The platform class adds its
 * fakes to those of the covers, and the free functions build a display, a presenter wired to that
 * platform's services, and an enabled reminder.
 */
#pragma once

#include "covers/CoversTestSupport.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/reminders/HealthReminder.h"
#include "platform/Clock.h"
#include "platform/fake/FakeDesktopAccessibility.h"
#include "platform/fake/FakeGlobalEscapeMonitor.h"

#include <QCoreApplication>
#include <QEvent>

// The covers' fake services and fake clock, with the desktop's accessibility
// settings and an Escape key typed elsewhere.
class NoticesTestPlatform : public CoversTestPlatform
{
public:
    NoticesTestPlatform()
    {
        auto accessibility = std::make_unique<FakeDesktopAccessibility>();
        // The pointer is taken before the move, which leaves the local unique_ptr empty; the base
        // member then owns the fake.
        fakeAccessibility = accessibility.get();
        m_desktopAccessibility = std::move(accessibility);
        auto escape = std::make_unique<FakeGlobalEscapeMonitor>();
        fakeEscape = escape.get();
        m_escapeMonitor = std::move(escape);
    }

    double now() const { return Clock::referenceSeconds(fakeClock->now()); }

    FakeDesktopAccessibility *fakeAccessibility = nullptr;
    // Valid only while m_escapeMonitor holds this fake: a subclass that assigns another monitor
    // destroys it.
    FakeGlobalEscapeMonitor *fakeEscape = nullptr;
};

// A display with a menu bar: the visible frame lies 25 points lower.
inline quint32 addScreen(FakeDisplaySystem &displays, const QRect &frame, int menuBar = 25)
{
    DisplayInfo info;
    info.name = QStringLiteral("Screen %1").arg(displays.displays().size() + 1);
    info.frame = frame;
    // Only the top edge moves: a 900-point-high frame at y 0 leaves 875 points from y 25.
    info.visibleFrame = frame.adjusted(0, menuBar, 0, 0);
    return displays.addDisplay(info);
}

inline NimboReminderPresenter *makePresenter(NoticesTestPlatform &platform)
{
    return new NimboReminderPresenter(platform.clock(), platform.displays(), platform.desktopAccessibility(),
                                      platform.escapeMonitor(), platform.windowEffects());
}

inline HealthReminder customReminder(const QString &title, HealthReminderSchedule schedule = HealthReminderSchedule::interval)
{
    HealthReminder r = HealthReminder::newCustomReminder(0);
    r.title = title;
    r.schedule = schedule;
    r.enabled = true;
    return r;
}

// Lets deferred deletions and queued answers run.
inline void settle()
{
    // processEvents() does not deliver deferred deletions outside a running event loop, so they
    // are sent explicitly. Further rounds catch events posted by earlier ones.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
