/*
 * Derives the settings colours either from fixed light and dark pairs or from the palette of the
 * widget being drawn. A pair is resolved through isDark(), which judges the lightness of the label
 * colour, so the choice is made anew at each call. The rest of the code mends the placeholder
 * colour of the application palette, the source of secondary texts: one shared contrast flag
 * decides how strong it becomes, and an event filter on the application applies it again after a
 * palette change. keepPlaceholderReadable() has an effect only once the application object exists.
 */
#include "main/settings/SettingsPalette.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <cmath>

// Both numbers are read as 0xRRGGBB. The alpha is set afterwards and applies to both variants,
// because fromRgb() yields an opaque colour.
SettingsPalette::Adaptive SettingsPalette::adaptive(quint32 light, quint32 dark, qreal alpha)
{
    QColor l = QColor::fromRgb(light);
    QColor d = QColor::fromRgb(dark);
    l.setAlphaF(float(alpha));
    d.setAlphaF(float(alpha));
    return {l, d};
}

QColor SettingsPalette::Adaptive::resolved(const QWidget *widget) const { return resolved(isDark(widget)); }

const SettingsPalette::Adaptive &SettingsPalette::canvas()
{
    // Built at the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const Adaptive c = adaptive(0xF7F8FA, 0x222428);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::group()
{
    static const Adaptive c = adaptive(0xEEF0F3, 0x2C3036);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::nestedGroup()
{
    static const Adaptive c = adaptive(0xE6E9ED, 0x343941);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::warningText()
{
    static const Adaptive c = adaptive(0x8D4A00, 0xFEBA60);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::menuScopeText()
{
    static const Adaptive c = adaptive(0x222222, 0xF2F2F2);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::menuScopeFill()
{
    static const Adaptive c = adaptive(0x4C6B8A, 0x9EB9D2, 0.16);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::systemScheduleGroup()
{
    // Nearly transparent, so it shades whatever lies beneath: 4% black darkens a light surface a
    // little, 4% white lightens a dark one.
    static const Adaptive c = adaptive(0x000000, 0xFFFFFF, 0.04);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::orange()
{
    static const Adaptive c = adaptive(0xFF9500, 0xFF9F0A);
    return c;
}

const SettingsPalette::Adaptive &SettingsPalette::red()
{
    static const Adaptive c = adaptive(0xFF3B30, 0xFF453A);
    return c;
}

namespace {
// Written only by setIncreasedContrast(); the colour functions read it at each call, so a repaint
// is enough to show a change.
bool increasedContrast = false;
// What the secondary text colour is made of: the label colour at this strength.
constexpr float kStrongPlaceholder = 0.8f;
constexpr float kPlainPlaceholder = 0.5f;
} // namespace

QColor SettingsPalette::tertiaryLabel(const QWidget *widget)
{
    QColor c = label(widget);
    c.setAlphaF(increasedContrast ? 0.6f : 0.3f);
    return c;
}

bool SettingsPalette::isDark(const QWidget *widget)
{
    // The text colour tells the appearance even where a background was set
    // explicitly: light text is drawn on dark surfaces.
    return label(widget).lightnessF() > 0.5;
}

QColor SettingsPalette::label(const QWidget *widget)
{
    // Without a widget the application palette answers, which lets isDark(nullptr) tell the
    // appearance of the application as a whole.
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
}

QColor SettingsPalette::secondaryLabel(const QWidget *widget)
{
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::PlaceholderText);
}

QColor SettingsPalette::separator(const QWidget *widget)
{
    QColor c = label(widget);
    c.setAlphaF(increasedContrast ? 0.5f : 0.15f);
    return c;
}

QColor SettingsPalette::accent(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return palette.color(QPalette::Highlight);
}

QPalette SettingsPalette::withReadablePlaceholder(const QPalette &palette)
{
    QPalette result = palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor placeholder = palette.color(group, QPalette::PlaceholderText);
        // What the eye gets: the placeholder laid over the window.
        const qreal alpha = placeholder.alphaF();
        // The distance from the window comes to alpha times the difference in lightness. Black at
        // half strength over a window of lightness 0.15 is seen as 0.075, only 0.075 away, and is
        // replaced; over a white window it is seen as 0.5 and kept.
        const qreal seen = alpha * placeholder.lightnessF() + (1 - alpha) * window.lightnessF();
        if (std::abs(seen - window.lightnessF()) >= 0.2)
            continue;
        QColor readable = palette.color(group, QPalette::WindowText);
        readable.setAlphaF(0.5f);
        result.setColor(group, QPalette::PlaceholderText, readable);
    }
    return result;
}

QPalette SettingsPalette::withStrongPlaceholder(const QPalette &palette)
{
    QPalette result = palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor strong = palette.color(group, QPalette::WindowText);
        strong.setAlphaF(kStrongPlaceholder);
        result.setColor(group, QPalette::PlaceholderText, strong);
    }
    return result;
}

namespace {

class PlaceholderKeeper : public QObject
{
public:
    using QObject::QObject;
    // Setting the palette sends another palette change, which leads back here through the filter.
    // Both conversions give the same result when applied to their own output, so the second pass
    // finds nothing to change and the comparison ends the loop.
    static void settle()
    {
        const QPalette current = QApplication::palette();
        const QPalette readable = increasedContrast ? SettingsPalette::withStrongPlaceholder(current)
                                                    : SettingsPalette::withReadablePlaceholder(current);
        if (readable != current)
            QApplication::setPalette(readable);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object sees the events of other objects too, hence the check
        // of the receiver.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            settle();
        return false;
    }
};

} // namespace

bool SettingsPalette::increasesContrast() { return increasedContrast; }

void SettingsPalette::setIncreasedContrast(bool on)
{
    if (on == increasedContrast)
        return;
    // Stored before the palette is touched, since the resulting change event runs settle(), which
    // reads it. It is also kept when there is no application yet, for a later settle().
    increasedContrast = on;
    if (!qApp)
        return;
    QPalette palette = QApplication::palette();
    if (!on) {
        // Back to the label colour at half strength, as Qt derives it.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // Needed before the readability check: the strong colour would pass that check and be
            // kept, so the text would stay at 0.8.
            QColor plain = palette.color(group, QPalette::WindowText);
            plain.setAlphaF(kPlainPlaceholder);
            palette.setColor(group, QPalette::PlaceholderText, plain);
        }
    }
    palette = on ? withStrongPlaceholder(palette) : withReadablePlaceholder(palette);
    if (palette != QApplication::palette())
        QApplication::setPalette(palette);
    // Separators and tracks are read as they are drawn.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->update();
}

void SettingsPalette::keepPlaceholderReadable()
{
    static QPointer<PlaceholderKeeper> keeper;
    // The keeper is a child of the application and the guarded pointer clears when it is deleted,
    // so repeated calls install one filter per application object.
    if (keeper || !qApp)
        return;
    keeper = new PlaceholderKeeper(qApp);
    qApp->installEventFilter(keeper);
    // The filter sees only later changes; the palette already in force is treated here.
    PlaceholderKeeper::settle();
}
