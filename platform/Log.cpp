/*
 * Finds remembered lines by whole-line equality and prints lines by explicit length, since a
 * string_view need not be null-terminated.
 */
#include "platform/Log.h"

#include <algorithm>
#include <cstdio>

namespace tavorin {

bool MemoryLog::Contains(std::string_view line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void StderrLog::Write(std::string_view line) {
    std::fprintf(stderr, "%s%.*s\n", prefix_.c_str(), static_cast<int>(line.size()), line.data());
}

}  // namespace tavorin
