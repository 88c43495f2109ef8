#pragma once

#include "platform/LoginItem.h"

// A login item in memory that tests set up, and can make refuse every change.
class FakeLoginItem final : public LoginItem
{
public:
    Status status() const override { return current; }
    bool setEnabled(bool enabled, QString *error = nullptr) override
    {
        if (refuses) {
            if (error)
                *error = QStringLiteral("refused");
            return false;
        }
        current = enabled ? Status::enabled : Status::notRegistered;
        return true;
    }

    Status current = Status::notRegistered;
    bool refuses = false;
};
