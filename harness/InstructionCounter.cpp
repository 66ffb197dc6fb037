/*
 * Opens a hardware counter for the calling thread through the raw perf_event_open call and reads
 * its running total; a failed open leaves a negative descriptor, which Read() answers with 0 and
 * the destructor skips.
 */
#include "harness/InstructionCounter.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace tavorin::sim {

InstructionCounter::InstructionCounter() {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    // This thread's own instructions, user space only: allowed at the usual paranoia level.
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // Pid 0 with cpu -1 follows this thread on whichever processor it runs.
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

InstructionCounter::~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
}

std::uint64_t InstructionCounter::Read() const {
    if (fd_ < 0) return 0;
    std::uint64_t value = 0;
    if (read(fd_, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return 0;
    return value;
}

}  // namespace tavorin::sim
