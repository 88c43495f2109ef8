#pragma once

// What the program gives a screen reader to say at once (its notification
// objects as they show), recorded in-process with accessibility switched on
// as a screen reader switches it on. One recorder at a time; link
// Qt6::GuiPrivate.
#include <QAccessible>
#include <QStringList>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

class SpokenNotices
{
public:
    SpokenNotices()
    {
        current() = this;
        QAccessible::installUpdateHandler(&SpokenNotices::record);
        if ((m_platform = QGuiApplicationPrivate::platformIntegration()->accessibility()))
            m_platform->setActive(true);
    }
    ~SpokenNotices()
    {
        if (m_platform)
            m_platform->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        current() = nullptr;
    }
    SpokenNotices(const SpokenNotices &) = delete;
    SpokenNotices &operator=(const SpokenNotices &) = delete;

    bool isListening() const { return m_platform; }
    QStringList said;

private:
    static SpokenNotices *&current()
    {
        static SpokenNotices *recorder = nullptr;
        return recorder;
    }
    static void record(QAccessibleEvent *event)
    {
        if (!current() || event->type() != QAccessible::ObjectShow)
            return;
        if (QAccessibleInterface *shown = event->accessibleInterface(); shown && shown->role() == QAccessible::Notification)
            current()->said.append(shown->text(QAccessible::Name));
    }

    QPlatformAccessibility *m_platform = nullptr;
};
