#pragma once

#include <QString>

#include <functional>

// One system authentication of the owner: whether it can run at all, the
// check itself (answering once through `reply`), and cancelling it.
class RestoreAuthenticationContext
{
public:
    virtual ~RestoreAuthenticationContext() = default;
    // False when the owner cannot be authenticated on this computer.
    virtual bool canEvaluate() = 0;
    virtual void evaluate(const QString &reason, std::function<void(bool success)> reply) = 0;
    // Takes the prompt away; a later reply is not sent.
    virtual void invalidate() = 0;
};
