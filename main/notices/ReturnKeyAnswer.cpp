#include "main/notices/ReturnKeyAnswer.h"

#include <QAbstractButton>
#include <QEvent>
#include <QShortcut>

ReturnKeyAnswer::ReturnKeyAnswer(QAbstractButton *defaultButton) : QObject(defaultButton), m_default(defaultButton)
{
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), defaultButton, nullptr, nullptr, Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (QAbstractButton *button = target())
                button->click();
        });
        // Deleting the answer takes its keys away.
        connect(this, &QObject::destroyed, shortcut, &QObject::deleteLater);
    }
    defaultButton->installEventFilter(this);
}

bool ReturnKeyAnswer::eventFilter(QObject *watched, QEvent *event)
{
    // A window that shows takes the focus to its first button, which Return
    // would then press: the default answer takes it first, visibly.
    if (event->type() == QEvent::Show && watched == m_default && !m_default->window()->focusWidget())
        m_default->setFocus(Qt::OtherFocusReason);
    return QObject::eventFilter(watched, event);
}

QAbstractButton *ReturnKeyAnswer::target() const
{
    if (!m_default)
        return nullptr;
    auto *focused = qobject_cast<QAbstractButton *>(m_default->window()->focusWidget());
    if (focused && focused->isVisible() && focused->isEnabled())
        return focused;
    return m_default;
}
