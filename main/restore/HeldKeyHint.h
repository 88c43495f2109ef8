#pragma once

#include <QString>

#include <memory>
#include <optional>

class SpokenNotice;

// What a key pressed on a keyboard-protected rest's covers is told: that
// keys are held, and which key ends the rest. Said for the first key of a
// run, not for each: a person trying keys hears it once, not over and over.
class HeldKeyHint
{
public:
    HeldKeyHint();
    ~HeldKeyHint();

    // The text, naming the key that restores the displays where one does.
    static QString text(const std::optional<QString> &restoreKey);
    // Says it unless it was said within the last few seconds (`uptime` in
    // seconds); true when it was said.
    bool keyHeld(const std::optional<QString> &restoreKey, double uptime);
    // The next key held says it again (a new rest).
    void reset() { m_saidAt.reset(); }

private:
    std::optional<double> m_saidAt;
    std::unique_ptr<SpokenNotice> m_notice;
};
