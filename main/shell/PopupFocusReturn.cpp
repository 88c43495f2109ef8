#include "main/shell/PopupFocusReturn.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace {

class FocusBackFromPopups : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::FocusOut && type != QEvent::FocusIn)
            || static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Menus tell of their own items as they take the keyboard.
        if (qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget))
            return false;
        if (type == QEvent::FocusOut) {
            // The first pop-up opens over the focused widget, which keeps
            // the focus meanwhile.
            if (widget == QApplication::focusWidget())
                m_under = widget;
            return false;
        }
        // Where the focus did move as the pop-up closed, Qt has told of it.
        const bool handedBack = m_under == widget && widget == QApplication::focusWidget();
        m_under.clear();
        if (handedBack && QAccessible::isActive()) {
            QAccessibleEvent focus(widget, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
        return false;
    }

private:
    QPointer<QWidget> m_under;
};

} // namespace

namespace PopupFocusReturn {

void install()
{
    static FocusBackFromPopups *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new FocusBackFromPopups;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

} // namespace PopupFocusReturn
