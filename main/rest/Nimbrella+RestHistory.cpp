// The rest history: fed from the rest session and its displays, shown in its
// window from the status menu, read by automation.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationResult.h"
#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCursor>
#include <QJsonArray>
#include <QScreen>

// Keeps one rest history and moves data through it: the current rest session and its displays go
// in, and the history window and the automation tool read from that same instance. The history is
// created on first use over the stored settings, and times come from the platform clock. The
// window is built at its first opening and reloaded at later ones, after which it is placed clear
// of the covers. Automation is refused while the screen is locked or a restore is in progress. A
// self-check run feeds no session in from here.
NimboRestHistory &Nimbrella::restHistory()
{
    if (!m_restHistory)
        m_restHistory = std::make_unique<NimboRestHistory>(defaults);
    return *m_restHistory;
}

void Nimbrella::observeRestHistory()
{
    if (isSelfCheckRun())
        return;
    // 1. Online targets by name; displays sharing a name are told apart by number.
    const QSet<QString> onlineIDs = onlineRestTargetIDs();
    const QList<NimboDisplay> displays = restDisplays();
    // Names are counted over all rest displays before the online filter below, so a display keeps
    // its number while its twin is offline. Two displays named "Studio" with numbers 2 and 5
    // become "Studio (2)" and "Studio (5)"; a name that occurs once stays bare.
    QHash<QString, int> nameCounts;
    for (const NimboDisplay &display : displays)
        ++nameCounts[display.info.name];
    QHash<QString, QString> online;
    for (const NimboDisplay &display : displays) {
        if (!onlineIDs.contains(display.identifier))
            continue;
        QString name = display.info.name;
        if (nameCounts.value(name) > 1)
            name += QStringLiteral(" (%1)").arg(display.displayID);
        online.insert(display.identifier, name);
    }
    // 2.
    const std::optional<QUuid> id = restDisplaySession ? std::optional(restDisplaySession->id) : std::nullopt;
    restHistory().observe(id, restDisplaySession ? restDisplaySession->targets : QSet<QString>(), online,
                          m_platform.clock().now());
}

std::optional<QString> Nimbrella::restScheduleSkipReasonTitle(const QString &raw) const
{
    const auto reason = NimboRestScheduleSkipReasons::fromRawValue(raw);
    return reason ? std::optional(NimboRestScheduleSkipReasons::title(*reason)) : std::nullopt;
}

void Nimbrella::showRestHistory()
{
    // 1.
    if (!canOpenSettings() || (defaults.boolValue(QStringLiteral("verifyRestore")) && restDisplaySession))
        return;
    // 2.
    if (!m_restHistoryWindow) {
        // The window holds this callback for later use, so it must not assume the controller is
        // still there; without it, a skip reason has no title.
        QPointer<Nimbrella> self(this);
        m_restHistoryWindow = std::make_unique<NimboRestHistoryWindow>(
            restHistory(), m_platform.clock(), [self](const QString &raw) -> std::optional<QString> {
                return self ? self->restScheduleSkipReasonTitle(raw) : std::nullopt;
            });
        m_restHistoryWindow->reload();
        QWidget *window = m_restHistoryWindow->window();
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // Subtracting the window's own centre turns a centre point into a top-left corner. For an
        // available centre of (960, 540) and an 800 by 600 window, whose centre is (399, 299), the
        // window moves to (561, 241).
        if (screen)
            window->move(screen->availableGeometry().center() - window->rect().center());
    } else {
        m_restHistoryWindow->reload();
    }
    QWidget *window = m_restHistoryWindow->window();
    // 3. With covers up, on a free screen: the one under the pointer, else the first.
    if (!covers.isEmpty()) {
        const QList<QScreen *> work = workScreensForSettings();
        QScreen *target = nullptr;
        for (QScreen *screen : work)
            if (screen->geometry().contains(QCursor::pos()))
                target = screen;
        if (!target && !work.isEmpty())
            target = work.first();
        if (target)
            m_platform.displays().placeWindow(window, target->availableGeometry().center()
                                                          - QPoint(window->width() / 2, window->height() / 2));
    }
    // 4.
    window->show();
    window->raise();
    window->activateWindow();
}

std::optional<NimboAutomationResult> Nimbrella::automationRestHistoryTools(const NimboAutomationCall &call)
{
    // An empty result means the call names another tool, so a caller can offer it elsewhere; a
    // refusal is a real answer with its own error code.
    if (call.tool != QLatin1String("list_rest_history"))
        return std::nullopt;
    if (screenIsLocked || hasProtectedRest() || restoreAuthenticationPending() || restoreButtonAuthenticationActive
        || restoreButtonTransition)
        return NimboAutomationResult::failure(QStringLiteral("rest_history_unavailable"),
                                              QStringLiteral("Unlock or finish restoring the displays before reading rest history."));
    NimboRestHistory &history = restHistory();
    history.entries(m_platform.clock().now());
    QJsonArray events;
    for (const NimboRestHistory::Entry &entry : history.records())
        events.append(NimboRestHistory::automationForm(entry));
    return NimboAutomationResult::success({{QStringLiteral("events"), events}});
}
