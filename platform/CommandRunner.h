#pragma once

#include <QString>
#include <QStringList>

// Runs a command-line tool to its end, with standard output and error in an
// exclusive owner-only file in the runtime folder, read once afterwards.
namespace CommandRunner {

struct Run
{
    enum class Failure { none, noPrivateFile, notStarted, timedOut };
    Failure failure = Failure::none;
    // The exit status; -1 when the tool crashed.
    int status = 0;
    // At most 65,536 bytes, as UTF-8 (a cut sequence becomes U+FFFD).
    QString output;
};

// A tool still running at the time-out is asked to end, and killed a
// second later.
Run run(const QString &program, const QStringList &arguments, double timeoutSeconds);

} // namespace CommandRunner
