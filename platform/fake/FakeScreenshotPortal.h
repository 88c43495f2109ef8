#pragma once

#include "platform/ScreenshotPortal.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

// Answers every request with `answer` on the next turn of the event loop.
class FakeScreenshotPortal : public ScreenshotPortal
{
public:
    Result answer{Outcome::unavailable, {}};
    int requests = 0;

    void request(QObject *context, Done done) override
    {
        ++requests;
        QTimer::singleShot(0, context, [done = std::move(done), result = answer] { done(result); });
    }
};
