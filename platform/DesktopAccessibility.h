#pragma once

#include <QObject>

// The desktop's accessibility display settings that change how the program
// draws its windows. Off wherever the desktop does not say.
class DesktopAccessibility : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopAccessibility() override = default;

    // Translucent surfaces should be drawn opaque (no blur behind them).
    virtual bool reducesTransparency() const = 0;
    // Outlines and text should be drawn with more contrast.
    virtual bool increasesContrast() const = 0;
    // Things should appear, leave and change at once, without animation.
    virtual bool reducesMotion() const = 0;

signals:
    void changed();
};
