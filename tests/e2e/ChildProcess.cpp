/*
 * Runs a program as a child on two pipes and a stderr file, and lets a test follow it by its
 * output lines. The constructor prepares strings and descriptors, then forks and execs. Output
 * goes from the pipe into buffer_, is cut into lines by ReadLine and filtered by WaitFor, while
 * lines_ keeps them for Report. exitCode_ is empty until Wait has reaped the child; Signal and the
 * destructor go by it, since a reaped pid may belong to another process.
 */
#include "tests/e2e/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavorin::e2e {

namespace {

// Settings of the test run, such as TAVORIN_TEST_REDIS, do not reach the child this way. The
// filter does not touch `extra`, which can still pass TAVORIN_ variables on purpose.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view key = text.substr(0, text.find('='));
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& e) { return e.first == key; });
        if (!text.starts_with("TAVORIN_") && !replaced) out.emplace_back(text);
    }
    for (const auto& [key, value] : extra) out.push_back(key + "=" + value);
    return out;
}

// A child killed by SIGKILL (9) gives 128 + 9 = 137; an exit status of 3 stays 3.
int ToExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Deadline In(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

ChildProcess::ChildProcess(Spec spec) : spec_(std::move(spec)) {
    std::vector<std::string> argv{spec_.program};
    argv.insert(argv.end(), spec_.arguments.begin(), spec_.arguments.end());
    const std::vector<std::string> env = ChildEnvironment(spec_.environment);
    // execve takes arrays ended by a null pointer. These point into argv and env, so neither may
    // change between here and the exec.
    std::vector<char*> argvPointers;
    for (const auto& a : argv) argvPointers.push_back(const_cast<char*>(a.c_str()));
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (const auto& e : env) envPointers.push_back(const_cast<char*>(e.c_str()));
    envPointers.push_back(nullptr);

    int in[2];
    int out[2];
    // Close-on-exec keeps these ends out of other children the test starts, where a stray copy of
    // a write end would hold back the end of file. The copies dup2 makes do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    const int err = ::open(spec_.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        throw std::runtime_error("cannot open " + spec_.stderrFile + ": " + std::strerror(errno));
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec. The child goes when the test does.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; getppid then
        // differs from the pid saved before the fork.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
        ::_exit(127);
    }
    // Saved first because the close calls may change errno.
    const int forkError = errno;
    ::close(in[0]);
    ::close(out[1]);
    ::close(err);
    if (pid_ < 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw std::runtime_error("fork: " + std::string(std::strerror(forkError)));
    }
    stdin_ = in[1];
    stdout_ = out[0];
    // A child that has gone must not take the test along when it is written to.
    std::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    if (!exitCode_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
}

std::optional<std::string> ChildProcess::ReadLine(Deadline deadline) {
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            lines_.push_back(line);
            return line;
        }
        // Reached only without a complete line in the buffer; a last piece with no newline is
        // never returned.
        if (stdout_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watch{stdout_, POLLIN, 0};
        // Waits at most a second at a time, which keeps the count within poll's int; the loop then
        // checks the deadline again.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(stdout_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(stdout_);
            // Later calls now return at once when the buffer holds no line, and the destructor
            // does not close it twice.
            stdout_ = -1;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> ChildProcess::WaitFor(std::string_view word, Deadline deadline) {
    while (const auto line = ReadLine(deadline)) {
        if (*line == word) return std::string();
        // The space check keeps `status` from matching `statuses 2`; with the word `status x`, the
        // line `status x 2` gives `2`. Lines that do not match are used up, so a later WaitFor
        // does not see them.
        if (line->size() > word.size() && line->starts_with(word) && (*line)[word.size()] == ' ') {
            return line->substr(word.size() + 1);
        }
    }
    return std::nullopt;
}

void ChildProcess::Write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(stdin_, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // the child has gone; its exit tells the test
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void ChildProcess::Signal(int signal) {
    if (!exitCode_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(Deadline deadline) {
    while (!exitCode_) {
        int status = 0;
        // WNOHANG gives 0 while the child runs, so the loop polls every 10 ms. It asks before
        // looking at the deadline, so even a past one gets one try.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitCode_ = ToExitCode(status);
            break;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

std::string ChildProcess::Errors() const {
    std::ifstream file(spec_.stderrFile);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ChildProcess::Report() const {
    std::string text = spec_.program + " (pid " + std::to_string(pid_) + ")\n  stdout:\n";
    for (const auto& line : lines_) text += "    " + line + "\n";
    std::string errors = Errors();
    constexpr std::size_t kTail = 4000;
    // With 5000 bytes this starts at 1000 and keeps the last 4000.
    if (errors.size() > kTail) errors = "...\n" + errors.substr(errors.size() - kTail);
    return text + "  stderr:\n" + errors;
}

}  // namespace tavorin::e2e
