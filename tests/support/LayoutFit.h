#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <algorithm>

// Whether every control of a window lies inside it and shows whole: inside
// every widget it sits in (downwards too, except where a scroll area
// scrolls to it), and no narrower and no shorter than its text needs.
// Answers what does not, one line each.
namespace LayoutFit {

inline QString describe(const QWidget *control)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(control))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        text = button->text();
    else if (const auto *box = qobject_cast<const QComboBox *>(control))
        text = box->currentText();
    else if (const auto *field = qobject_cast<const QLineEdit *>(control))
        text = field->text();
    if (text.isEmpty())
        text = control->accessibleName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(control->metaObject()->className()), text.left(40));
}

inline bool isControl(const QWidget *widget)
{
    if (qobject_cast<const QLabel *>(widget))
        return !static_cast<const QLabel *>(widget)->text().isEmpty();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QAbstractSlider *>(widget);
}

// Widgets whose own code cuts their text on purpose (an ellipsis) say so
// with this property.
inline bool elidesOnPurpose(const QWidget *widget)
{
    return widget->inherits("SettingsElidedLabel") || widget->inherits("TailTruncatedLabel")
           || widget->property("elidesText").toBool();
}

inline int longestWordWidth(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// The height a control's text needs: a wrapping label's at its width.
inline int neededHeight(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control); label && label->wordWrap())
        return label->heightForWidth(label->width());
    const QSize minimum = control->minimumSizeHint();
    return minimum.isValid() ? minimum.height() : 0;
}

// How a window's scroll areas may show their content.
enum class Scrolling {
    // Content below a scroll area's bottom is reached by scrolling.
    reaches,
    // The window grows to show its content while its screen has the room:
    // a control cut by a scroll area's bottom, or below it, is a fault even
    // where the area scrolls, unless the window already takes the screen's
    // whole height.
    none,
};

inline QStringList problems(QWidget *window, Scrolling scrolling = Scrolling::reaches)
{
    QStringList found;
    const QScreen *screen = window->screen();
    const bool couldGrow = scrolling == Scrolling::none && screen
                           && window->frameGeometry().height() < screen->availableGeometry().height();
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!isControl(control) || !control->isVisibleTo(window) || control->window() != window)
            continue;
        // Parts of Qt's own composite controls (a spin box's field) are the
        // control's business.
        if (qobject_cast<QAbstractSpinBox *>(control->parentWidget()) || qobject_cast<QComboBox *>(control->parentWidget())
            || qobject_cast<QScrollBar *>(control))
            continue;
        const QString name = describe(control);
        // Whole: as wide as its text needs.
        // A button that shows only a symbol may be drawn smaller than Qt's
        // own padding would make it; one with a text may not.
        const auto *button = qobject_cast<const QAbstractButton *>(control);
        if (!elidesOnPurpose(control) && !(button && button->text().isEmpty())) {
            const auto *label = qobject_cast<const QLabel *>(control);
            int needed = label ? (label->wordWrap() ? 0 : label->minimumSizeHint().width())
                               : control->minimumSizeHint().width();
            // A button that draws its own text and states no need still
            // needs its longest word, in the font it draws with.
            if (button && needed <= 0)
                needed = longestWordWidth(button->text(), button->font());
            if (control->width() < needed)
                found << QStringLiteral("%1 is %2 wide, needs %3").arg(name).arg(control->width()).arg(needed);
        }
        // Whole: as tall as its text needs. A layout squeezed below its
        // rows' needs shrinks them in place, inside their row, so only
        // their own height shows it.
        if (const int needed = neededHeight(control); !(button && button->text().isEmpty()) && control->height() < needed)
            found << QStringLiteral("%1 is %2 tall, needs %3").arg(name).arg(control->height()).arg(needed);
        // Inside every widget it sits in.
        QRect rect(QPoint(), control->size());
        for (QWidget *inner = control; inner != window; inner = inner->parentWidget()) {
            QWidget *outer = inner->parentWidget();
            rect.translate(inner->pos());
            auto *scroll = outer && outer->parentWidget() ? qobject_cast<QAbstractScrollArea *>(outer->parentWidget()) : nullptr;
            const bool viewport = scroll && scroll->viewport() == outer;
            const QRect bounds = outer->rect();
            const bool sideways = rect.left() < bounds.left() || rect.right() > bounds.right();
            bool downwards = rect.top() < bounds.top() || rect.bottom() > bounds.bottom();
            if (viewport) {
                // Content scrolled out of view downwards is reached by scrolling.
                const QScrollBar *bar = scroll->verticalScrollBar();
                if (couldGrow && downwards) {
                    // Where the content stands now, not where it may scroll.
                    const QRect shown(control->mapTo(outer, QPoint()), control->size());
                    const bool cut = shown.top() < bounds.bottom() && shown.bottom() > bounds.bottom();
                    found << QStringLiteral("%1 at %2..%3 is %4 a scroll area %5 tall")
                                 .arg(name)
                                 .arg(shown.top())
                                 .arg(shown.bottom())
                                 .arg(cut ? QStringLiteral("cut by the bottom of") : QStringLiteral("hidden below"))
                                 .arg(bounds.height());
                }
                downwards = downwards && bar->maximum() == 0;
                const bool barless = scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                     || scroll->horizontalScrollBar()->maximum() == 0;
                if (sideways && barless)
                    found << QStringLiteral("%1 is cut sideways by a scroll area (%2..%3 of %4)")
                                 .arg(name)
                                 .arg(rect.left())
                                 .arg(rect.right())
                                 .arg(bounds.width());
                if (downwards)
                    found << QStringLiteral("%1 lies below a scroll area that does not scroll").arg(name);
                // Inside the viewport the content's own position is what scrolls.
                rect = QRect(QPoint(), control->size());
                rect.translate(control->mapTo(outer, QPoint()));
                rect.moveTop(std::clamp(rect.top(), 0, std::max(0, bounds.height() - rect.height())));
                continue;
            }
            if (sideways || downwards) {
                found << QStringLiteral("%1 at %2,%3 %4x%5 is outside %6 (%7x%8)")
                             .arg(name)
                             .arg(rect.x())
                             .arg(rect.y())
                             .arg(rect.width())
                             .arg(rect.height())
                             .arg(QString::fromLatin1(outer->metaObject()->className()))
                             .arg(bounds.width())
                             .arg(bounds.height());
                break;
            }
        }
    }
    return found;
}

} // namespace LayoutFit
