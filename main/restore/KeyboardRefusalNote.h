#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>

class CoverWindow;
class QLabel;
class SpokenNotice;

// Tells, on every cover of a protected rest, that the user refused to let
// the desktop hold its own shortcuts back, so that those act during the rest
// (a workspace switch takes a cover off its display); said once to a screen
// reader as it first shows.
class KeyboardRefusalNote
{
public:
    KeyboardRefusalNote();
    ~KeyboardRefusalNote();
    KeyboardRefusalNote(const KeyboardRefusalNote &) = delete;
    KeyboardRefusalNote &operator=(const KeyboardRefusalNote &) = delete;

    // Shown on these covers alone; none takes it away.
    void show(const QList<CoverWindow *> &covers);

    static QString text();

private:
    QHash<CoverWindow *, QPointer<QLabel>> m_labels;
    std::unique_ptr<SpokenNotice> m_spoken;
    bool m_said = false;
};
