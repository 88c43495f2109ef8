#include "main/restore/RestAnnouncer.h"

#include "main/shell/Localization.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>

#include <cmath>

namespace {

// The rest may end while no window of the program is open: what is said is
// an object of its own in the notification role, a child of the program
// with no window, which screen readers read out each time it shows.
class Notice : public QObject
{
public:
    QString text;
};

class NoticeAccessible : public QAccessibleObject
{
public:
    explicit NoticeAccessible(Notice *notice) : QAccessibleObject(notice) {}
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<Notice *>(object())->text : QString();
    }
};

QAccessibleInterface *noticeFactory(const QString &, QObject *object)
{
    if (auto *notice = dynamic_cast<Notice *>(object))
        return new NoticeAccessible(notice);
    return nullptr;
}

QString minutesLeft(const char *key, int seconds)
{
    const int minutes = int(std::ceil(seconds / 60.0));
    return Lcount(QString::fromUtf8(key), minutes, {QString::number(minutes)});
}

} // namespace

RestAnnouncer::RestAnnouncer() : m_notice(std::make_unique<Notice>())
{
    static const bool installed = (QAccessible::installFactory(noticeFactory), true);
    Q_UNUSED(installed);
}

RestAnnouncer::~RestAnnouncer() = default;

QString RestAnnouncer::announcement(const State &before, const State &now)
{
    if (!now.resting)
        return before.resting ? L("休息结束，显示已恢复。") : QString();
    if (!before.resting)
        return now.secondsLeft ? minutesLeft("休息开始，剩余 %@ 分钟。", *now.secondsLeft)
                               : L("休息开始。");
    if (now.timedRestOver && !before.timedRestOver)
        return L("小憩已结束");
    if (!now.secondsLeft || !before.secondsLeft)
        return {};
    // The countdown only ever falls: a rise is an extension.
    if (*now.secondsLeft > *before.secondsLeft)
        return minutesLeft("小憩已延长，剩余 %@ 分钟。", *now.secondsLeft);
    if (*before.secondsLeft > 60 && *now.secondsLeft <= 60 && *now.secondsLeft > 0)
        return L("休息还剩 1 分钟。");
    return {};
}

void RestAnnouncer::follow(const State &now)
{
    const QString text = announcement(m_state, now);
    m_state = now;
    if (text.isEmpty())
        return;
    static_cast<Notice *>(m_notice.get())->text = text;
    QAccessibleEvent shown(m_notice.get(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
