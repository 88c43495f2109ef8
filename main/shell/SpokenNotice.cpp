/*
 * Announces text through Qt's accessibility layer without a widget: a plain object holds the text,
 * a factory gives it an accessible interface, and a show event points listeners to it. The text is
 * stored before the event goes out, because it is read back through that interface.
 */
#include "main/shell/SpokenNotice.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>

namespace {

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
    // Null leaves other objects to the other factories. Notice has no Q_OBJECT, which a
    // qobject_cast would need.
    if (auto *notice = dynamic_cast<Notice *>(object))
        return new NoticeAccessible(notice);
    return nullptr;
}

} // namespace

SpokenNotice::SpokenNotice() : m_notice(std::make_unique<Notice>())
{
    // Factories are process-wide, so this one is installed once however many notices are made.
    static const bool installed = (QAccessible::installFactory(noticeFactory), true);
    Q_UNUSED(installed);
}

SpokenNotice::~SpokenNotice() = default;

void SpokenNotice::say(const QString &text)
{
    if (text.isEmpty())
        return;
    static_cast<Notice *>(m_notice.get())->text = text;
    QAccessibleEvent shown(m_notice.get(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
