#pragma once

#include <QString>

#include <memory>

class QObject;

// Text a screen reader speaks at once, whether or not a window of the
// program is open: an undrawn object of its own in the notification role, a
// child of the program, which screen readers read out each time it shows.
class SpokenNotice
{
public:
    SpokenNotice();
    ~SpokenNotice();

    void say(const QString &text);

private:
    std::unique_ptr<QObject> m_notice;
};
