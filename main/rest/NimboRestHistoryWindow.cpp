/*
 * Builds and refreshes a window that shows the rest log as a list, newest first. Each reload()
 * asks the log for its entries, which also prunes it, turns each entry into a display row and
 * replaces the list widget with a new one. The list's buttons call back here, one to close the
 * window and one to ask before clearing; a confirmed clear empties the log and reloads. The
 * constructor makes only an empty window, so reload() has to run before any list appears.
 */
#include "main/rest/NimboRestHistoryWindow.h"

#include "main/settings/SettingsActionConfirmation.h"
#include "main/shell/Localization.h"
#include "main/shell/WindowCloseKeys.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

using HistoryKind = NimboRestHistory::Kind;
using Tint = NimboHistoryEntry::Tint;

NimboRestHistoryWindow::NimboRestHistoryWindow(NimboRestHistory &history, Clock &clock, SkipReasonTitle skipReasonTitle,
                                               QObject *parent)
    : QObject(parent), m_history(history), m_clock(clock), m_skipReasonTitle(std::move(skipReasonTitle))
{
    // The window has no parent widget, so this object's destructor has to delete it.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setWindowTitle(L("休息与唤醒记录"));
    WindowCloseKeys::install(m_window);
    m_window->setMinimumSize(440, 300);
    m_window->resize(590, 420);
    new QVBoxLayout(m_window);
    m_window->layout()->setContentsMargins(0, 0, 0, 0);
}

// The QPointer is null if the widget has already gone, and deleting null does nothing. The list is
// a child of the window and goes with it.
NimboRestHistoryWindow::~NimboRestHistoryWindow() { delete m_window.data(); }

QString NimboRestHistoryWindow::powerReasonText(const std::optional<QString> &detail)
{
    // An absent detail and a raw value that matches no reason both end as no reason, and so show
    // the general text below.
    const auto reason = detail ? NimboRestHistory::powerReasonFromRawValue(*detail) : std::nullopt;
    if (!reason)
        return L("暂时无法保持唤醒");
    switch (*reason) {
    case NimboRestHistory::PowerReason::waitingForAC:
        return L("等待接通电源");
    case NimboRestHistory::PowerReason::lowBattery:
        return L("电量较低，已暂停");
    case NimboRestHistory::PowerReason::powerUnavailable:
        return L("无法确认电源状态");
    case NimboRestHistory::PowerReason::sessionUnavailable:
        return L("锁屏、睡眠或会话切换，已暂停");
    case NimboRestHistory::PowerReason::displaySleeping:
        return L("显示器休眠，已暂停");
    case NimboRestHistory::PowerReason::limitReached:
        return L("已达到本次唤醒时长上限");
    case NimboRestHistory::PowerReason::failed:
        break;
    }
    return L("暂时无法保持唤醒");
}

NimboHistoryEntry NimboRestHistoryWindow::row(const NimboRestHistory::Entry &e, const QDateTime &now,
                                              const SkipReasonTitle &skipReasonTitle)
{
    NimboHistoryEntry r;
    r.date = e.date;
    // What detail holds depends on the kind: a display name for the disconnect and reconnect rows,
    // a raw reason for interruptions and skips. This fallback matters only to the two display
    // rows.
    const QString name = e.detail ? *e.detail : L("显示器");
    switch (e.kind) {
    case HistoryKind::started:
        r.title = L("休息记录：开始休息");
        if (e.displayCount)
            r.details = {Lcount("%@ 台显示器", *e.displayCount, {QLocale().toString(*e.displayCount)})};
        r.symbol = QStringLiteral("moon.fill");
        r.tint = Tint::indigo;
        break;
    case HistoryKind::ended:
        r.title = L("结束休息");
        r.symbol = QStringLiteral("sun.max");
        r.tint = Tint::teal;
        break;
    case HistoryKind::disconnected:
        r.title = L("%@ 已断开", name);
        r.symbol = QStringLiteral("display.trianglebadge.exclamationmark");
        break;
    case HistoryKind::reconnected:
        r.title = L("%@ 已重新连接", name);
        r.symbol = QStringLiteral("display");
        r.tint = Tint::teal;
        break;
    case HistoryKind::powerInterrupted:
        r.title = L("保持唤醒中断");
        r.details = {powerReasonText(e.detail)};
        r.symbol = QStringLiteral("bolt.slash");
        break;
    case HistoryKind::powerRestored:
        r.title = L("已恢复保持唤醒");
        r.symbol = QStringLiteral("bolt");
        r.tint = Tint::teal;
        break;
    case HistoryKind::skipped: {
        // The label names the rest that was skipped, not the moment of skipping; the entry's own
        // date stands in when no occurrence was stored.
        r.title = L("跳过 %@ 的定时休息", NimboHistoryEntry::relativeLabel(e.occurrence.value_or(e.date), now));
        // An empty std::function throws when called, so it is tested first. A reason without a
        // title leaves the row with no details line.
        const auto title = e.detail && skipReasonTitle ? skipReasonTitle(*e.detail) : std::nullopt;
        if (title)
            r.details = {*title};
        r.symbol = QStringLiteral("minus.circle");
        break;
    }
    }
    return r;
}

void NimboRestHistoryWindow::reload()
{
    if (!m_window)
        return;
    // One reading of the clock serves the pruning, the row labels and the list, so they agree on
    // what today is.
    const QDateTime now = m_clock.now();
    QList<NimboHistoryEntry> rows;
    for (const NimboRestHistory::Entry &entry : m_history.entries(now))
        rows.append(row(entry, now, m_skipReasonTitle));
    // The list keeps these callbacks, so they hold a guarded pointer and do nothing once this
    // object has gone.
    QPointer<NimboRestHistoryWindow> self(this);
    NimboHistoryList::Content content{
        L("休息与唤醒记录"),
        L("最近 30 天 · 仅在本机"),
        L("暂无休息与唤醒记录"),
        rows,
        true,
        [self] {
            if (self && self->m_window)
                self->m_window->close();
        },
        [self] {
            if (self)
                self->confirmClear();
        },
    };
    // Deleting the old list also takes it out of the layout, so the new one does not stack beneath
    // it.
    delete m_list.data();
    m_list = new NimboHistoryList(std::move(content), now, m_window);
    m_window->layout()->addWidget(m_list);
}

void NimboRestHistoryWindow::confirmClear()
{
    QPointer<NimboRestHistoryWindow> self(this);
    // The log is captured separately from the window object, so a confirmed clear still happens if
    // that object has gone by then. The log itself must outlive the confirmation.
    NimboRestHistory *history = &m_history;
    // present() refuses while the window already has a sheet.
    SettingsActionConfirmation::present(m_window, m_clock, L("清除记录？"), L("将清除本机的休息与唤醒记录。"), L("清除"), true, 0,
                                        nullptr, [self, history] {
                                            history->clear();
                                            if (self)
                                                self->reload();
                                        });
}
