/*
 * Runs one tool synchronously, sending its output to a temporary file that is read back only once
 * the tool has ended.
 */
#include "platform/CommandRunner.h"

#include "platform/AppPaths.h"

#include <QProcess>
#include <QTemporaryFile>

namespace CommandRunner {

Run run(const QString &program, const QStringList &arguments, double timeoutSeconds)
{
    constexpr qint64 kOutputLimit = 65536;
    Run result;
    const QString folder = AppPaths::runtime();
    QTemporaryFile output(folder + QStringLiteral("/nimbrella-command-XXXXXX.log"));
    // The empty folder is tested first, so no file is created in the root directory.
    if (folder.isEmpty() || !output.open()) {
        result.failure = Run::Failure::noPrivateFile;
        return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // Each stream opens the file separately; appending keeps one from overwriting the other.
    process.setStandardOutputFile(output.fileName(), QIODevice::Append);
    process.setStandardErrorFile(output.fileName(), QIODevice::Append);
    // Applies to start and finish separately: 5 seconds can become nearly 10, plus up to 2 for
    // ending the tool.
    const int timeout = int(timeoutSeconds * 1000);
    process.start();
    if (!process.waitForStarted(timeout)) {
        result.failure = Run::Failure::notStarted;
        return result;
    }
    if (!process.waitForFinished(timeout)) {
        process.terminate();
        if (!process.waitForFinished(1000)) {
            process.kill();
            process.waitForFinished(1000);
        }
        result.failure = Run::Failure::timedOut;
        return result;
    }
    output.seek(0);
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output past the limit is dropped without changing status or failure.
    result.output = QString::fromUtf8(output.read(kOutputLimit));
    return result;
}

} // namespace CommandRunner
