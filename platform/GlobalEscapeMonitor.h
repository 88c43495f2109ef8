#pragma once

#include <QObject>

// Tells, while started, when Escape alone is pressed in any application of the
// session (not auto-repeated, without Shift, Control, Alt or Super). It looks
// at that one key only and keeps nothing of any other key.
class GlobalEscapeMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalEscapeMonitor() override = default;

    // Whether the session lets the program watch keys meant for others.
    virtual bool isAvailable() const = 0;
    // False (and nothing watched) where the session does not allow it.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    void escapePressed();
};
