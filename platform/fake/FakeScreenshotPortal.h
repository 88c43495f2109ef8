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
    // A portal that never answers.
    bool silent = false;
    int requests = 0;

    void request(QObject *context, Done done) override
    {
        ++requests;
        if (silent)
            return;
        QTimer::singleShot(0, context, [done = std::move(done), result = answer] { done(result); });
    }
};
