/*
 * An event filter on the application watches Return and Enter through both of their events. A
 * stroke whose shortcut override comes while a pop-up is open is noted, and its key press is
 * swallowed if no pop-up is left by then; everything else passes through.
 */
#include "main/shell/PopupKeysStayInPopups.h"

#include <QApplication>
#include <QKeyEvent>

#include <optional>
#include <utility>

namespace {

class PopupKeys final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        const Stroke stroke{key->key(), key->nativeScanCode()};
        if (event->type() == QEvent::ShortcutOverride) {
            // The filter runs before the pop-up gets the override, so a list that closes on it
            // still counts as open here.
            if (QApplication::activePopupWidget())
                m_popUpStroke = stroke;
            return false;
        }
        // The press follows its override at once, and is seen once for each
        // widget it passes: the first decides.
        const std::optional<Stroke> popUpStroke = std::exchange(m_popUpStroke, std::nullopt);
        // A pop-up still open takes its press as usual.
        if (popUpStroke != stroke || QApplication::activePopupWidget())
            return false;
        event->accept();
        // True ends delivery, so neither the focused widget nor its dialog gets the press.
        return true;
    }

private:
    struct Stroke
    {
        int key = 0;
        quint32 scanCode = 0;
        bool operator==(const Stroke &) const = default;
    };
    std::optional<Stroke> m_popUpStroke;
};

} // namespace

void PopupKeysStayInPopups::install()
{
    static PopupKeys *keys = [] {
        auto *made = new PopupKeys(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(keys);
}
