#pragma once
// One program the test starts: its argument vector and environment given as they are (no
// shell), stdout read line by line with a deadline, stdin written to, stderr kept in a file
// for the failure message. The child dies with the test: it is killed when this object goes,
// and the kernel kills it if the test process itself dies first.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tavorin::e2e {

using Deadline = std::chrono::steady_clock::time_point;

// `seconds` from now.
Deadline In(double seconds);

class ChildProcess {
public:
    struct Spec {
        std::string program;
        std::vector<std::string> arguments;  // after the program's name
        // Set on top of the test's own environment, whose TAVORIN_ variables are left out.
        std::vector<std::pair<std::string, std::string>> environment;
        std::string stderrFile;
    };

    // Starts the program; throws std::runtime_error when it cannot.
    explicit ChildProcess(Spec spec);
    // Kills the child (SIGKILL) if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next stdout line; none at the end of the output or past the deadline.
    std::optional<std::string> ReadLine(Deadline deadline);
    // Reads lines until one that starts with `word` and a space (or is `word`), and answers
    // the rest of that line; none when the output ends or the deadline passes first.
    std::optional<std::string> WaitFor(std::string_view word, Deadline deadline);
    // Writes to the child's stdin.
    void Write(std::string_view text);
    void Signal(int signal);
    // The exit code (128 + the signal when a signal ended it); none past the deadline.
    std::optional<int> Wait(Deadline deadline);

    // Every stdout line read so far, and what the child wrote on stderr.
    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Errors() const;
    // The lines read and the tail of stderr, for a failure message.
    std::string Report() const;

private:
    Spec spec_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
    std::optional<int> exitCode_;
};

}  // namespace tavorin::e2e
