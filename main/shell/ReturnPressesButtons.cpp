/*
 * Marks windows with a dynamic property and lets one application-wide event filter turn Return or
 * Enter into a click on a marked window's focused button. The filter reads the mark at each key
 * press, so the windows share it.
 */
#include "main/shell/ReturnPressesButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace {

constexpr char kReturnPresses[] = "nimbrellaReturnPressesButtons";

class ReturnKeys final : public QObject
{
public:
    using QObject::QObject;

    static void ensure()
    {
        // The initialiser runs once, so further installs add no second filter. qApp owns the
        // object and must exist by then.
        static ReturnKeys *keys = [] {
            auto *made = new ReturnKeys(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        Q_UNUSED(keys);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // A checkable button (a switch, a tab) is Space's alone; a push button
        // Qt makes a dialog's default already answers Return itself.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() || button->isCheckable())
            return false;
        if (auto *push = qobject_cast<QPushButton *>(button); push && push->autoDefault())
            return false;
        const QWidget *window = button->window();
        if (!window || !window->property(kReturnPresses).toBool() || qobject_cast<const QDialog *>(window))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held key clicks once, at its first press. Keypad Enter carries KeypadModifier, so that
        // one is masked out; Ctrl+Return is left alone.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()
            || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        // The click itself follows a moment later, after this filter has returned.
        button->animateClick();
        return true;
    }
};

} // namespace

void ReturnPressesButtons::install(QWidget *window)
{
    window->setProperty(kReturnPresses, true);
    ReturnKeys::ensure();
}
