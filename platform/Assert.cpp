/*
 * Reports a broken invariant to stderr, flushing first because abort need not flush open streams.
 */
#include "platform/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace tavorin {

void AssertFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tavorin
