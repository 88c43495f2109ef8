#include "main/shell/WindowCloseKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

// The close action of one window. A drop-down list closes itself on the
// key's override, before the window's shortcut runs: whether a list was open
// is noted as the key arrives and that key then closes nothing else.
class CloseKeys final : public QAction
{
public:
    explicit CloseKeys(QWidget *window) : QAction(window)
    {
        setShortcuts(QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::Key_Escape));
        setShortcutContext(Qt::WindowShortcut);
        connect(this, &QAction::triggered, window, [this, window] {
            if (std::exchange(m_listHadKey, false))
                return;
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
                return;
            }
            window->close();
        });
        qApp->installEventFilter(this);
    }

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
        return QAction::eventFilter(watched, event);
    }

private:
    bool isCloseKey(const QKeyEvent &key) const
    {
        const QKeySequence pressed(key.keyCombination());
        for (const QKeySequence &sequence : shortcuts())
            if (sequence == pressed)
                return true;
        return false;
    }

    bool m_listHadKey = false;
};

} // namespace

void WindowCloseKeys::install(QWidget *window) { window->addAction(new CloseKeys(window)); }
