/*
 * Retries failed settings writes on a timer that runs only while something is unsaved, and keeps
 * the notice for the user in step. The constructor, the timer, saveNow and the UserDefaults
 * reporter all lead to update, which sets both from the current list.
 */
#include "main/shell/UnsavedSettingsRetry.h"

#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {
// Often enough that a change is on disk soon after room is made; a failing
// write costs little.
constexpr int kRetryMilliseconds = 2000;

UnsavedSettingsRetry *g_shared = nullptr;
} // namespace

UnsavedSettingsRetry::UnsavedSettingsRetry(QObject *parent) : QObject(parent)
{
    g_shared = this;
    m_timer.setInterval(kRetryMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        UserDefaults::saveUnsaved();
        update();
    });
    // From any thread, with a domain locked: only a queued hop.
    QPointer<UnsavedSettingsRetry> self(this);
    UserDefaults::setUnsavedReporter([self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), &UnsavedSettingsRetry::update, Qt::QueuedConnection);
    });
    // Picks up what was already unsaved before the reporter was set.
    update();
}

UnsavedSettingsRetry::~UnsavedSettingsRetry()
{
    // Unhooked first, so the last save below cannot report to an object being destroyed.
    UserDefaults::setUnsavedReporter({});
    if (g_shared == this)
        g_shared = nullptr;
    for (const UserDefaults::Unsaved &left : UserDefaults::saveUnsaved())
        qWarning("Settings domain %s could not be saved before the end (%s): the changes since its last save are lost",
                 qPrintable(left.domain), qPrintable(left.error));
}

UnsavedSettingsRetry *UnsavedSettingsRetry::shared() { return g_shared; }

bool UnsavedSettingsRetry::saveNow()
{
    const bool done = UserDefaults::saveUnsaved().isEmpty();
    update();
    return done;
}

void UnsavedSettingsRetry::update()
{
    const QList<UserDefaults::Unsaved> unsaved = UserDefaults::unsavedDomains();
    QString notice;
    if (!unsaved.isEmpty()) {
        // One domain out of space is enough for the disk-full text; otherwise the first domain's
        // error is shown.
        const bool full = std::any_of(unsaved.cbegin(), unsaved.cend(),
                                      [](const UserDefaults::Unsaved &u) { return UserDefaults::isOutOfSpace(u.error); });
        notice = full ? L("更改未能保存：设备上没有剩余空间。更改已保留，有空间时会立即保存。")
                      : L("更改未能保存（%@）。更改已保留，一旦可以就会保存。", unsaved.first().error);
    }
    if (unsaved.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    if (notice == m_notice)
        return;
    // Stored before the signal, so a slot that calls notice() gets the new text.
    m_notice = notice;
    emit noticeChanged(m_notice);
}
