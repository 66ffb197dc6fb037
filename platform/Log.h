#pragma once
// The diagnostic log: plain lines without levels, exactly as the game writes them.

#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class Log {
public:
    virtual ~Log() = default;
    virtual void Write(std::string_view line) = 0;
};

// Keeps every line; tests read what was logged.
class MemoryLog final : public Log {
public:
    void Write(std::string_view line) override { lines_.emplace_back(line); }
    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(std::string_view line) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

// Writes each line to standard error, with an optional prefix naming the client.
class StderrLog final : public Log {
public:
    explicit StderrLog(std::string prefix = {}) : prefix_(std::move(prefix)) {}
    void Write(std::string_view line) override;

private:
    std::string prefix_;
};

// Drops everything (benchmarks, quiet simulation runs).
class NullLog final : public Log {
public:
    void Write(std::string_view) override {}
};

}  // namespace tavorin
