#pragma once

#include <QObject>

#include <optional>

// What the program learns about the user's input devices.
class InputMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~InputMonitor() override = default;

    // Seconds since the last keyboard or pointer input of any application;
    // nullopt where the session cannot tell (for example under Wayland).
    virtual std::optional<double> idleSeconds() const = 0;
};
