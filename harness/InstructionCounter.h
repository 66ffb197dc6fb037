#pragma once
// The instructions this thread retires in user space, from the processor's own counter
// (perf_event_open). Many virtual machines and locked-down kernels offer no such counter:
// then available() is false and the benchmark prints no instruction figures.

#include <cstdint>

namespace tavorin::sim {

class InstructionCounter {
public:
    InstructionCounter();
    ~InstructionCounter();
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool available() const { return fd_ >= 0; }
    // Instructions retired since the counter was opened; 0 when not available.
    std::uint64_t Read() const;

private:
    int fd_ = -1;
};

}  // namespace tavorin::sim
