#pragma once

#include <QImage>

#include <functional>

class QObject;

// One picture of the screen taken by the desktop itself, after the user chose
// what it shows and agreed: the way to the screen where no program may read
// it (Wayland).
class ScreenshotPortal
{
public:
    enum class Outcome {
        picture,
        // The user declined or closed the desktop's dialog.
        cancelled,
        // The desktop offers no such picture.
        unavailable,
        failed,
    };
    struct Result
    {
        Outcome outcome = Outcome::failed;
        QImage picture; // set with `picture` only
    };
    using Done = std::function<void(const Result &)>;

    virtual ~ScreenshotPortal() = default;

    // `done` runs once, on the main thread, never before this call returns;
    // not at all once `context` is gone.
    virtual void request(QObject *context, Done done) = 0;
};
