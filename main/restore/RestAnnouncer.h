#pragma once

#include <QString>

#include <memory>
#include <optional>

class SpokenNotice;

// What a person who cannot see the covers hears of a rest: that it began
// (with its length when timed), that one minute is left, that it was
// extended, that a timed rest is over, and that the displays are back.
class RestAnnouncer
{
public:
    struct State
    {
        bool resting = false;
        // A timed rest still counting down.
        std::optional<int> secondsLeft;
        bool timedRestOver = false;
    };

    RestAnnouncer();
    ~RestAnnouncer();

    // What going from `before` to `now` tells; empty when nothing a person
    // must know changed.
    static QString announcement(const State &before, const State &now);
    // Says what changed since the last state followed.
    void follow(const State &now);

private:
    State m_state;
    std::unique_ptr<SpokenNotice> m_notice;
};
