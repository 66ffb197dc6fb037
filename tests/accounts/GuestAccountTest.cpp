/*
 * Checks the two things a guest account is made from: the stored device id and the generated guest
 * name. Fixed seeds make each run repeat the same values.
 */
#include "accounts/GuestAccount.h"

#include "platform/Preferences.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

TEST(GuestAccount, TheDeviceIdIsMadeOnceAndAMalformedStoredOneIsReplaced) {
    MemoryPreferences preferences;
    SeededRandom random(3);
    const std::string first = DeviceCustomId(preferences, random);
    EXPECT_EQ(first.size(), 36u);
    // In the 8-4-4-4-12 form of a UUID, index 14 (8 + 1 + 4 + 1) is the version digit.
    EXPECT_EQ(first[14], '4');
    EXPECT_EQ(preferences.GetString("unique_identifier"), first);
    EXPECT_EQ(DeviceCustomId(preferences, random), first);
    preferences.SetString("unique_identifier", "not-an-id");
    const std::string replaced = DeviceCustomId(preferences, random);
    EXPECT_NE(replaced, "not-an-id");
    EXPECT_EQ(replaced.size(), 36u);
}

TEST(GuestAccount, AGuestNameIsGuestAndSixDigitsWithoutNine) {
    SeededRandom random(11);
    bool sawEight = false;
    // 500 names give 3000 digits; sawEight catches a generator that stops at 7, which the range
    // check alone would pass.
    for (int i = 0; i < 500; ++i) {
        const std::string name = MakeGuestName(random);
        ASSERT_EQ(name.size(), 11u);
        ASSERT_EQ(name.substr(0, 5), "Guest");
        for (const char c : name.substr(5)) {
            ASSERT_TRUE(c >= '0' && c <= '8') << name;
            sawEight = sawEight || c == '8';
        }
    }
    EXPECT_TRUE(sawEight);
}

}  // namespace
}  // namespace tavorin
