// Software dimming records and panels, and the refresh that keeps them, the
// software contrast, the write permits and the DDC histories in line with the
// displays.
#include "main/displays/NimboDisplayBrightness.h"

#include "main/displays/NimboDimmingPanel.h"
#include "main/displays/NimboSoftwareContrast.h"
#include "platform/Clock.h"
#include "platform/ScreenDimmer.h"

// Without a dimmer the panels dim as ordinary windows, so dimming counts as available; with one,
// the dimmer decides.
bool NimboDisplayBrightness::isSoftwareDimmingAvailable() const
{
    return !m_hardware.dimmer || m_hardware.dimmer->isAvailable();
}

std::optional<QRect> NimboDisplayBrightness::connectedScreen(const Target &target) const
{
    const auto display = connectedDisplay(target);
    if (!display || display->frame.isEmpty())
        return std::nullopt;
    return display->frame;
}

// A record at 100 has no panel and dims nothing, so it yields no value, while one at 40 yields 40.
std::optional<int> NimboDisplayBrightness::usableDimmingPercent(const Target &target) const
{
    const auto it = m_dimming.constFind(target.identifier);
    if (it == m_dimming.constEnd() || it->id != target.id || it->percent >= 100 || !connectedScreen(target))
        return std::nullopt;
    return it->percent;
}

QRect NimboDisplayBrightness::dimmingPanelFrame(const DisplayInfo &display, int percent)
{
    // All black, the panel leaves the desktop's bars and docks in view above
    // it, as it would otherwise hide the clock and the way back.
    if (percent == 0 && !display.visibleFrame.isEmpty() && display.frame.contains(display.visibleFrame))
        return display.visibleFrame;
    // Also used at 0 % when the visible frame is empty or reaches outside the display. With a
    // 40-pixel bar on a 1920x1080 screen, the panel is 1040 high at 0 % and 1080 from 1 % up.
    return display.frame;
}

void NimboDisplayBrightness::applySoftwareDimming(SoftwareDimming &record, const Target &target)
{
    const std::optional<DisplayInfo> display = connectedDisplay(target);
    if (!display)
        return;
    const QRect screen = dimmingPanelFrame(*display, record.percent);
    // 1.
    if (record.percent >= 100) {
        // Full brightness needs no panel, but the record stays so that later software writes find
        // it.
        if (record.window)
            record.window->deleteLater();
        record.window = nullptr;
        return;
    }
    // 2.
    if (!record.window)
        record.window = new NimboDimmingPanel(m_hardware.dimmer);
    // Opacity and geometry are set before show(), since a new window is fully opaque and would
    // black out the screen for a moment.
    NimboDimmingPanel *panel = record.window;
    panel->setPercent(record.percent);
    if (panel->geometry() != screen)
        panel->setGeometry(screen);
    if (!panel->isVisible())
        panel->show();
    panel->raise();
}

void NimboDisplayBrightness::removeSoftwareDimming(const QString &identifier)
{
    const auto it = m_dimming.find(identifier);
    if (it == m_dimming.end())
        return;
    // Copied out before the erase, which destroys the record holding it. The panel is hidden at
    // once because deleteLater acts only when control returns to the event loop.
    QPointer<NimboDimmingPanel> window = it->window;
    m_dimming.erase(it);
    if (window) {
        window->hide();
        window->deleteLater();
    }
}

void NimboDisplayBrightness::refreshSoftwareDimming(const QList<Target> &targets,
                                                    const std::function<bool(const Target &)> &canAdjust,
                                                    bool canPreserveDisconnected, bool topologyChanged)
{
    // Must come first: the isConnected and connectedScreen calls below answer from this list.
    updateDisplays();
    // 1.
    m_contrast->reconcile(targets, canAdjust);
    // 2.
    if (topologyChanged) {
        // Makes readManual discard results of reads queued before the change.
        ++m_topologyRevision;
        QSet<QString> connected;
        for (const Target &t : targets)
            if (isConnected(t))
                connected.insert(t.identifier);
        int n = 0;
        {
            QMutexLocker lock(&m_historyLock);
            const double now = m_hardware.clock.uptime();
            const QSet<QString> contrastAdded = m_contrastHistory.updateConnections(connected, now);
            const QSet<QString> ddcAdded = m_ddcHistory.updateConnections(connected, now);
            for (const QString &identifier : contrastAdded) {
                // A monitor lost after a contrast write is suspended for brightness DDC as well,
                // but one lost after a brightness write keeps its contrast history as it is.
                m_ddcHistory.writes.remove(identifier);
                m_ddcHistory.suspended.insert(identifier);
            }
            if (!contrastAdded.isEmpty())
                persist(kContrastSuspendedKey, m_contrastHistory.suspended);
            n = int(ddcAdded.size() + contrastAdded.size());
            if (n >= 1)
                persist(kSoftwareOnlyKey, m_ddcHistory.suspended);
        }
        // Called after the lock's scope has ended, so a handler may query the histories without
        // deadlock.
        if (n > 0 && recordEvent)
            recordEvent(NimboDiagnostics::Event::brightnessDDCSuspendedAfterDisconnect, std::min(n, 100));
    }
    // 3.
    for (auto it = m_permits.begin(); it != m_permits.end();) {
        // A topology change withdraws every permit. Otherwise one survives only if a target with
        // the same identifier and id is still adjustable; a missing canAdjust counts as yes.
        bool keep = !topologyChanged;
        if (keep) {
            keep = false;
            for (const Target &t : targets)
                if (t.identifier == it.key() && t.id == (*it)->id && (!canAdjust || canAdjust(t)))
                    keep = true;
        }
        if (keep) {
            ++it;
        } else {
            (*it)->invalidate();
            it = m_permits.erase(it);
        }
    }
    // 4.
    const QStringList identifiers = m_dimming.keys();
    // Iterates over a copied key list because removeSoftwareDimming erases entries. That also ends
    // the life of the `record` reference, so those branches go straight to the next identifier.
    for (const QString &identifier : identifiers) {
        const Target *target = nullptr;
        for (const Target &t : targets)
            if (t.identifier == identifier) {
                target = &t;
                break;
            }
        SoftwareDimming &record = m_dimming[identifier];
        auto dropWindow = [&record] {
            if (record.window) {
                record.window->hide();
                record.window->deleteLater();
            }
            record.window = nullptr;
        };
        // When disconnected displays are preserved, only the panel goes. The percent stays in the
        // record, and a display dimmed to 40 is dimmed to 40 again once it is back.
        if (!target) {
            if (canPreserveDisconnected)
                dropWindow();
            else
                removeSoftwareDimming(identifier);
            continue;
        }
        if (canAdjust && !canAdjust(*target)) {
            removeSoftwareDimming(identifier);
            continue;
        }
        if (connectedScreen(*target)) {
            // The same monitor under a new id keeps its percent but gets a fresh panel.
            if (record.id != target->id) {
                dropWindow();
                record.id = target->id;
            }
            applySoftwareDimming(record, *target);
        } else {
            // The target is still listed but has no usable screen, for instance while mirrored, so
            // the record waits without a panel.
            dropWindow();
        }
    }
}
