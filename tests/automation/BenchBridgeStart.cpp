// How fast "nimbrella --automation" and "nimbrella --mcp" start and answer
// with the application not running, against a Qt Core program that parses
// one JSON document, all in one run with the programs taking turns.
// Further nimbrella executables given as arguments (an older build, say)
// are measured alongside.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// One program to measure. The times gather here round by round, so the final table can be printed
// in the order of the list.
struct Command
{
    std::string label;
    std::vector<std::string> arguments;
    std::string input;  // file given as standard input; empty: /dev/null
    std::vector<double> milliseconds;
};

// Measures from just before the spawn until the child has been waited for, so loading, answering
// and exiting all count. Output goes to /dev/null, which keeps a terminal's speed out of the
// figure.
double runOnce(const Command &command)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, command.input.empty() ? "/dev/null" : command.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    // posix_spawn wants mutable pointers closed by a null. They point into the command's own
    // strings, which outlive the call.
    for (const std::string &argument : command.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // No PATH search takes place: the first argument must be the path of the executable.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto ended = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(ended - started).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With an odd count this is the true middle, index 15 of 31; with an even one it is the upper
    // of the two. The list must not be empty.
    return values[values.size() / 2];
}

void addBridge(std::vector<Command> &commands, const std::string &label, const std::string &executable,
               const std::string &mcpInput)
{
    commands.push_back({label + " --automation", {executable, "--automation", "{\"tool\":\"get_status\"}"}, {}, {}});
    commands.push_back({label + " --mcp", {executable, "--mcp"}, mcpInput, {}});
}

} // namespace

int main(int argc, char **argv)
{
    // The application is not running: an empty private runtime folder.
    char runtime[] = "/tmp/nimbo-bench-XXXXXX";
    // mkdtemp writes the real name over the pattern, so from here on runtime holds the folder's
    // path.
    if (!::mkdtemp(runtime))
        return 2;
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    const std::string mcpInput = std::string(runtime) + "/initialize.jsonl";
    {
        FILE *file = std::fopen(mcpInput.c_str(), "w");
        std::fputs("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\"}}\n", file);
        std::fclose(file);
    }

    std::vector<Command> commands;
    // Must stay first in the list: the ratios take commands.front() as their reference.
    commands.push_back({"Qt Core reference", {NIMBRELLA_BRIDGE_REFERENCE, "{\"tool\":\"get_status\"}"}, {}, {}});
    addBridge(commands, "nimbrella", NIMBRELLA_EXECUTABLE, mcpInput);
    for (int i = 1; i < argc; ++i)
        addBridge(commands, argv[i], argv[i], mcpInput);

    const int warmUps = 3, rounds = 31;
    // A round runs the programs one after another, so a slow spell of the machine falls on all of
    // them alike. Of the 34 rounds the first 3 are not recorded, which leaves 31 times for each
    // command.
    for (int round = 0; round < warmUps + rounds; ++round)
        for (Command &command : commands) {
            const double taken = runOnce(command);
            if (round >= warmUps)
                command.milliseconds.push_back(taken);
        }

    const double reference = median(commands.front().milliseconds);
    std::printf("start and answer, median of %d alternating runs (target: bridge <= 1.5 x reference)\n", rounds);
    for (const Command &command : commands)
        std::printf("  %-60s %7.2f ms  %5.2f x\n", command.label.c_str(), median(command.milliseconds),
                    median(command.milliseconds) / reference);
    // rmdir removes an empty folder only, so the input file has to go first.
    std::remove(mcpInput.c_str());
    ::rmdir(runtime);
    return 0;
}
