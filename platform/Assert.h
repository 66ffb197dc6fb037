#pragma once
// Checks of the invariants the code relies on (indices in range, a pawn listed where it
// stands, joints in pairs). In checking builds (TAVORIN_ASSERTS: debug and sanitizer builds,
// and the test build) a broken invariant prints the condition and where it is, then aborts;
// otherwise the check compiles to nothing and the condition is not evaluated.
//
// An assert states what the code itself guarantees. Input from outside (events, files,
// requests) is validated and refused in the ordinary way, never asserted.

namespace tavorin {

[[noreturn]] void AssertFailed(const char* condition, const char* file, int line);

}  // namespace tavorin

#if defined(TAVORIN_ASSERTS)
#define TAVORIN_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::tavorin::AssertFailed(#condition, __FILE__, __LINE__))
#else
#define TAVORIN_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
