// The invariant check itself: in a checking build a broken invariant stops the program and
// names the condition and its place; a holding one costs nothing visible. This file turns
// the checks on for itself, so it shows their behaviour whatever the build type.
#ifndef TAVORIN_ASSERTS
#define TAVORIN_ASSERTS
#endif
#include "platform/Assert.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

int CheckedIndex(int index, int size) {
    TAVORIN_ASSERT(index >= 0 && index < size);
    return index;
}

TEST(AssertTest, AHoldingInvariantLetsTheCodeGoOn) { EXPECT_EQ(CheckedIndex(3, 4), 3); }

TEST(AssertTest, ABrokenInvariantStopsTheProgramNamingConditionAndPlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CheckedIndex(4, 4), "AssertTest\\.cpp:[0-9]+: invariant broken: index >= 0 && index < size");
}

}  // namespace
}  // namespace tavorin
