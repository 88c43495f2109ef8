#pragma once

#include <QColor>

class QPalette;
class QWidget;

// The shared colours of the settings pages and settings-like windows. Each
// has a light and a dark value; the one used follows the palette the widget
// is drawn with, so a light/dark switch repaints without rebuilding.
class SettingsPalette
{
public:
    struct Adaptive
    {
        QColor light;
        QColor dark;
        QColor resolved(bool darkAppearance) const { return darkAppearance ? dark : light; }
        QColor resolved(const QWidget *widget) const;
    };

    static const Adaptive &canvas();
    static const Adaptive &group();
    static const Adaptive &nestedGroup();
    static const Adaptive &warningText();
    static const Adaptive &menuScopeText();
    static const Adaptive &menuScopeFill();
    static const Adaptive &systemScheduleGroup();
    // The system's orange and red, for hints and problems.
    static const Adaptive &orange();
    static const Adaptive &red();

    // Whether the widget (or the application, without one) draws dark.
    static bool isDark(const QWidget *widget);

    // The label colour of the widget's palette (text of the window).
    static QColor label(const QWidget *widget);
    static QColor secondaryLabel(const QWidget *widget);
    static QColor separator(const QWidget *widget);
    static QColor accent(const QWidget *widget);
    // The secondary label colour at half strength: what is off or does not apply.
    static QColor tertiaryLabel(const QWidget *widget);

    // Some platform palettes (Qt's own reading of a KDE colour scheme) leave
    // the placeholder colour, which secondary texts use, at the light default
    // of black at half strength: on a dark window it cannot be read. There it
    // becomes the label colour at half strength; a readable one is kept.
    static QPalette withReadablePlaceholder(const QPalette &palette);
    // Keeps the application palette so, now and at each change of it.
    static void keepPlaceholderReadable();

    // The desktop asks for more contrast: secondary texts, separators and
    // the tracks of switches are drawn stronger (4.5:1 for text, 3:1 for
    // the rest, against the surfaces they are drawn on).
    static void setIncreasedContrast(bool on);
    static bool increasesContrast();
    // The secondary text colour of a palette at the strength more contrast asks for.
    static QPalette withStrongPlaceholder(const QPalette &palette);

private:
    static Adaptive adaptive(quint32 light, quint32 dark, qreal alpha = 1);
};
