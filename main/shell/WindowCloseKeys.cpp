#include "main/shell/WindowCloseKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

QList<QKeySequence> closeKeys() { return QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::Key_Escape); }

// A drop-down list or menu closes itself on a close key's override, before
// a window's shortcut runs: whether one was open is noted, once for every
// window, as the key arrives, and that key then closes nothing else.
class ListKeys final : public QObject
{
public:
    static ListKeys &shared()
    {
        static ListKeys *keys = [] {
            auto *made = new ListKeys(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *keys;
    }
    // Whether the key now closing a window was a list's; answered once.
    bool takeListHadKey() { return std::exchange(m_listHadKey, false); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (QApplication::activePopupWidget() && isCloseKey(*static_cast<QKeyEvent *>(event)))
                m_listHadKey = true;
            break;
        case QEvent::KeyRelease: m_listHadKey = false; break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;
    bool isCloseKey(const QKeyEvent &key) const
    {
        const QKeySequence pressed(key.keyCombination());
        for (const QKeySequence &sequence : m_keys)
            if (sequence == pressed)
                return true;
        return false;
    }

    const QList<QKeySequence> m_keys = closeKeys();
    bool m_listHadKey = false;
};

// The close action of one window.
class CloseKeys final : public QAction
{
public:
    explicit CloseKeys(QWidget *window) : QAction(window)
    {
        setShortcuts(closeKeys());
        setShortcutContext(Qt::WindowShortcut);
        ListKeys &lists = ListKeys::shared();
        connect(this, &QAction::triggered, window, [window, &lists] {
            if (lists.takeListHadKey())
                return;
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
                return;
            }
            window->close();
        });
    }
};

} // namespace

void WindowCloseKeys::install(QWidget *window) { window->addAction(new CloseKeys(window)); }
