// Round-trip times of local automation: 1,000 sequential socket requests of
// a trivial tool against an in-process server, and whole "--automation"
// processes of the real executable against the same server; and the cost of
// checking the heaviest request lines that fit the 65,536-byte limit.

#include "main/automation/NimboAutomationCLI.h"
#include "main/automation/NimboAutomationServer.h"
#include "main/automation/NimboAutomationTool.h"
#include "main/automation/NimboAutomationWire.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Both in microseconds, as summarise receives them; the printing code divides by 1000 where it
// shows milliseconds.
struct Figures
{
    double median;
    double p99;
};

Figures summarise(std::vector<double> microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    // Takes the sample at a rank, without interpolating: of 20 samples 0.5 picks index 10 and 0.99
    // index 19 (19.8 cut), so the p99 of a short run is its slowest sample. Of 1,000 samples 0.99
    // picks index 990. There must be at least one sample, as size() - 1 would wrap around for
    // none.
    const auto at = [&](double q) { return microseconds[std::min(microseconds.size() - 1, size_t(q * double(microseconds.size())))]; };
    return {at(0.5), at(0.99)};
}

template<typename Work>
auto serving(Work work)
{
    // The work blocks on a thread of its own while this one delivers the events the in-process
    // server answers with. On a single thread a call would wait for a reply that could not be
    // sent. An exception from the work comes out of get().
    auto future = std::async(std::launch::async, std::move(work));
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return future.get();
}

// A request line just within the limit whose array argument holds as many
// distinct short strings as fit: the worst case for "uniqueItems".
QByteArray longestArrayRequest(const char *tool, const char *argument, const char *extra)
{
    QByteArray head = QByteArray("{\"tool\":\"") + tool + "\",\"arguments\":{" + extra + "\"" + argument + "\":[";
    QByteArray line = head;
    for (int i = 0;; ++i) {
        // Later elements bring their own comma. Counting up makes the strings differ, so a check
        // for duplicates finds none and has to go through the whole array.
        const QByteArray element = (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
        // The 3 bytes are the closing "]}}", so the finished line may reach the limit exactly but
        // not pass it.
        if (line.size() + element.size() + 3 > NimboAutomationWire::kMessageLimit)
            break;
        line += element;
    }
    return line + "]}}";
}

// What the server does with a line before the handler: decode, find, check.
void benchArgumentCheck(const char *label, const QByteArray &line)
{
    std::vector<double> times;
    bool accepted = false;
    for (int run = 0; run < 20; ++run) {
        const auto started = Clock::now();
        const QJsonObject request = NimboAutomationWire::decode(line);
        const NimboAutomationTool *tool = NimboAutomationTool::find(request.value("tool").toString());
        // An unknown tool gives null and counts as refused, without a call through the pointer.
        accepted = tool && tool->accepts(request.value("arguments").toObject());
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    const Figures figures = summarise(times);
    std::printf("checking %s (%lld bytes, %s): median %.2f ms, p99 %.2f ms\n", label, static_cast<long long>(line.size()),
                accepted ? "accepted" : "refused", figures.median / 1000.0, figures.p99 / 1000.0);
}

} // namespace

// Times the argument checks first, which need no server, then the socket calls, then whole
// processes where the build names the executable. The last two share one server in a private
// folder.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchArgumentCheck("set_rest_scope with distinct display ids", longestArrayRequest("set_rest_scope", "display_ids", ""));
    benchArgumentCheck("create_rest_schedule with distinct display ids",
                       longestArrayRequest("create_rest_schedule", "display_ids", "\"time\":\"09:00\",\"scope\":\"specific\","));
    char pattern[] = "/tmp/nimbo-bench-XXXXXX";
    const QString directory = QString::fromLocal8Bit(::mkdtemp(pattern));

    NimboAutomationServer server(
        [](const QString &, const QJsonObject &, const NimboAutomationServer::Reply &reply) {
            // A fixed answer given at once, so the figures show the way there and back and not the
            // work of a tool.
            reply(NimboAutomationResult::success({{"connected", true}}));
        },
        NimboAutomationServer::Timing(), directory);
    server.start();

    NimboAutomationCLI::CallOptions options;
    // The same folder the server was given, so the calls reach this server and not that of a
    // running application.
    options.temporaryDirectory = directory;
    const QJsonObject request{{"tool", "get_status"}};
    const int requests = 1000;
    std::vector<double> times = serving([&] {
        std::vector<double> result;
        for (int i = 0; i < requests; ++i) {
            const auto started = Clock::now();
            const QJsonObject reply = NimboAutomationCLI::call(request, options);
            result.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
            if (reply.value("ok") != QJsonValue(true)) {
                std::fprintf(stderr, "request %d failed\n", i);
                // The time of a failed request is no round trip; the run ends here instead of
                // mixing it into the figures.
                std::exit(1);
            }
        }
        return result;
    });
    const Figures socket = summarise(times);
    std::printf("socket round trip (%d sequential requests): median %.1f us, p99 %.1f us\n", requests, socket.median, socket.p99);

#ifdef NIMBRELLA_EXECUTABLE
    const QString executable = QStringLiteral(NIMBRELLA_EXECUTABLE);
    if (QFileInfo(executable).isExecutable()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A launched process cannot be handed CallOptions, so it is led to the server's folder
        // through its environment.
        environment.insert("XDG_RUNTIME_DIR", directory);
        const int runs = 50;
        // The same process launch of a program that does nothing, for scale.
        const auto launchTimes = [&](const QString &program, const QStringList &arguments) {
            // Waiting for the process happens on the worker thread, as the process itself waits
            // for an answer that this thread's events have to deliver.
            return serving([&] {
                std::vector<double> result;
                for (int i = 0; i < runs; ++i) {
                    QProcess process;
                    process.setProcessEnvironment(environment);
                    const auto started = Clock::now();
                    process.start(program, arguments);
                    process.waitForFinished(10000);
                    result.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
                    if (process.exitCode() != 0) {
                        std::fprintf(stderr, "%s exited with %d: %s\n", qPrintable(program), process.exitCode(),
                                     process.readAll().constData());
                        std::exit(1);
                    }
                }
                return result;
            });
        };
        const Figures process = summarise(launchTimes(executable, {"--automation", "{\"tool\":\"get_status\"}"}));
        // Taken with the same environment and the same number of runs, so the difference between
        // the medians is roughly what the executable adds to a bare launch.
        const Figures baseline = summarise(launchTimes(QStringLiteral("/bin/true"), {}));
        std::printf("nimbrella --automation as a process (%d runs): median %.1f ms, p99 %.1f ms\n", runs,
                    process.median / 1000.0, process.p99 / 1000.0);
        std::printf("/bin/true launched the same way: median %.1f ms, p99 %.1f ms\n", baseline.median / 1000.0,
                    baseline.p99 / 1000.0);
    } else {
        std::printf("nimbrella executable not built: %s\n", qPrintable(executable));
    }
#endif
    // The server stops before the folder it works in is removed.
    server.stop();
    std::system(("rm -rf '" + directory.toStdString() + "'").c_str());
    return 0;
}
