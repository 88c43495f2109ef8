#pragma once

#include <QObject>
#include <QPointer>

class DesktopAccessibility;

// The desktop's accessibility display options as the program's animations
// see them. The application has them follow the desktop's settings;
// animating views follow `changed()`.
class NimboAccessibilityDisplayOptions : public QObject
{
    Q_OBJECT
public:
    static NimboAccessibilityDisplayOptions &shared();

    bool shouldReduceMotion() const { return m_reduceMotion; }
    void setShouldReduceMotion(bool on);

    // More contrast (outlines and secondary texts stronger).
    bool shouldIncreaseContrast() const { return m_increaseContrast; }
    void setShouldIncreaseContrast(bool on);

    // Takes the desktop's reduced-motion and contrast settings now and each time they change.
    void follow(DesktopAccessibility *desktop);

signals:
    void changed();

private:
    NimboAccessibilityDisplayOptions() = default;
    bool m_reduceMotion = false;
    bool m_increaseContrast = false;
    QPointer<DesktopAccessibility> m_desktop;
};
