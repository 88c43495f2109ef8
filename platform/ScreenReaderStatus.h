#pragma once

#include <QObject>

// Whether a screen reader runs in the session: its own modifier chords must
// reach it while the program holds the keyboard.
class ScreenReaderStatus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenReaderStatus() override = default;

    virtual bool isRunning() const = 0;

signals:
    void changed();
};
