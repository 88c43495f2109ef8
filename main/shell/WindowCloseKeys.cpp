#include "main/shell/WindowCloseKeys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {

QList<QKeySequence> closeKeys() { return QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::Key_Escape); }

// Marks the windows whose close keys these are.
constexpr char kClosesOnKeys[] = "nimbrellaClosesOnKeys";

// A drop-down list or menu closes itself on a close key's override, before
// a window's shortcut runs: whether one was open is noted, once for every
// window, as the key arrives, and that key then closes nothing else.
// Escape in a text field or a list of such a window is the field's too: it
// takes back what was typed since the field got the focus and leaves it, or
// leaves the list; a second Escape then closes the window.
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
            if (!isCloseKey(*static_cast<QKeyEvent *>(event)))
                break;
            if (QApplication::activePopupWidget())
                m_listHadKey = true;
            else if (isEscape(*static_cast<QKeyEvent *>(event)) && leaveField(watched))
                m_listHadKey = true;
            break;
        case QEvent::KeyRelease: m_listHadKey = false; break;
        case QEvent::FocusIn: noteField(watched); break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isEscape(const QKeyEvent &key)
    {
        return key.key() == Qt::Key_Escape && !(key.modifiers() & ~Qt::KeypadModifier);
    }
    static bool closesOnKeys(const QWidget *widget)
    {
        return widget && widget->window() && widget->window()->property(kClosesOnKeys).toBool();
    }
    // The text editor of a field: itself, or the one inside a spin box or
    // an editable drop-down.
    static QObject *editorOf(QObject *object)
    {
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(object))
            return spin->findChild<QLineEdit *>();
        if (auto *box = qobject_cast<QComboBox *>(object); box && box->isEditable())
            return box->lineEdit();
        return object;
    }
    static std::optional<QString> fieldText(QObject *field)
    {
        const QObject *object = editorOf(field);
        if (const auto *line = qobject_cast<const QLineEdit *>(object); line && !line->isReadOnly())
            return line->text();
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(object); plain && !plain->isReadOnly())
            return plain->toPlainText();
        return std::nullopt;
    }
    void noteField(QObject *watched)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!closesOnKeys(widget))
            return;
        if (const std::optional<QString> text = fieldText(widget)) {
            m_field = widget;
            m_fieldText = *text;
        }
    }
    // Escape in a field or list of a window that closes on it: the field or
    // list takes the key. False when the key is not theirs.
    bool leaveField(QObject *watched)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget != QApplication::focusWidget() || !closesOnKeys(widget))
            return false;
        if (fieldText(widget)) {
            // What was typed since the field got the focus is taken back,
            // before leaving it hands the text to whoever reads it then.
            if (m_field == widget) {
                QObject *editor = editorOf(widget);
                if (auto *line = qobject_cast<QLineEdit *>(editor); line && line->text() != m_fieldText)
                    line->setText(m_fieldText);
                else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor); plain && plain->toPlainText() != m_fieldText)
                    plain->setPlainText(m_fieldText);
            }
            m_field = nullptr;
            widget->clearFocus();
            return true;
        }
        if (auto *list = qobject_cast<QAbstractItemView *>(widget)) {
            if (list->selectionModel())
                list->selectionModel()->clear();
            list->clearFocus();
            return true;
        }
        return false;
    }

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
    // The text field that has the focus, with its text when it got it.
    QPointer<QWidget> m_field;
    QString m_fieldText;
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

void WindowCloseKeys::install(QWidget *window)
{
    window->setProperty(kClosesOnKeys, true);
    window->addAction(new CloseKeys(window));
}
