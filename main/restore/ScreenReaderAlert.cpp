/*
 * Gives the alert widget an accessible object in the notification role and makes it appear anew
 * for each text to be spoken.
 */
#include "main/restore/ScreenReaderAlert.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface *alertAccessibleFactory(const QString &, QObject *object)
{
    if (auto *alert = qobject_cast<ScreenReaderAlert *>(object))
        return new QAccessibleWidget(alert, QAccessible::Notification);
    return nullptr;
}

} // namespace

ScreenReaderAlert::ScreenReaderAlert(QWidget *parent) : QWidget(parent)
{
    // The static's initialiser runs once per process, so further alerts do not install the factory
    // again.
    static const bool accessible = (QAccessible::installFactory(alertAccessibleFactory), true);
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void ScreenReaderAlert::say(const QString &text)
{
    // Set before show(), so that the appearance already carries the new text.
    setAccessibleName(text);
    // Appearing is what is spoken: shown again for each text.
    hide();
    show();
}
