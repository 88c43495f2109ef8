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

    // Takes the desktop's reduced-motion setting now and each time it changes.
    void follow(DesktopAccessibility *desktop);

signals:
    void changed();

private:
    NimboAccessibilityDisplayOptions() = default;
    bool m_reduceMotion = false;
    QPointer<DesktopAccessibility> m_desktop;
};
