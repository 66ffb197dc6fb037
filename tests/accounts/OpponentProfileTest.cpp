/*
 * Feeds ReadOpponentProfile a table of user data records and checks the name, avatar index,
 * picture address and problem text that come back. Bad or missing values still yield a usable
 * profile: the name falls back to Guest857643, the index to 0 and the address to none. A separate
 * flag says whether the record should also be reported as faulty, since some gaps are normal for a
 * Facebook account but not for a guest.
 */
#include "accounts/OpponentProfile.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

UserDataRecords Records(std::initializer_list<std::pair<const char*, const char*>> entries) {
    UserDataRecords records;
    // Assigning through the key means that a key listed twice keeps its last value.
    for (const auto& [key, value] : entries) records[key] = UserDataRecord{value, UserDataPermission::Public};
    return records;
}

TEST(OpponentProfile, ReadsNameAndPictureWithDefaultsForWhatIsMissingOrBad) {
    struct Case {
        const char* label;
        UserDataRecords data;
        std::string name;
        int avatar;
        std::optional<std::string> url;
        // Whether some problem text is expected. The wording is not compared, just printed when
        // the check fails.
        bool problem;
    };
    // The same gap can be judged differently: without PlayerName both kinds get the default name,
    // but the guest record counts as a problem and the Facebook one does not.
    const Case cases[] = {
        {"guest with avatar 3", Records({{"LoggedType", "Guest"}, {"PlayerName", "Guest123456"}, {"AvatarIndex", "3"}}),
         "Guest123456", 3, std::nullopt, false},
        {"facebook without name", Records({{"LoggedType", "Facebook"}, {"AvatarIndex", "fb"},
                                           {"PlayerAvatarUrl", "https://pictures.example/p.jpg"}}),
         "Guest857643", 0, "https://pictures.example/p.jpg", false},
        {"facebook picture without address", Records({{"LoggedType", "Facebook"}, {"AvatarIndex", "fb"}}),
         "Guest857643", 0, std::nullopt, false},
        {"no LoggedType", Records({{"PlayerName", "Ann"}, {"AvatarIndex", "2"}}), "Ann", 2, std::nullopt, true},
        {"guest without name", Records({{"LoggedType", "Guest"}, {"AvatarIndex", "1"}}), "Guest857643", 1,
         std::nullopt, true},
        {"empty record", Records({}), "Guest857643", 0, std::nullopt, true},
        {"index past the table", Records({{"LoggedType", "Guest"}, {"PlayerName", "B"}, {"AvatarIndex", "12"}}), "B",
         0, std::nullopt, true},
        {"negative index", Records({{"LoggedType", "Guest"}, {"PlayerName", "B"}, {"AvatarIndex", "-1"}}), "B", 0,
         std::nullopt, true},
        {"index not a number", Records({{"LoggedType", "Guest"}, {"PlayerName", "B"}, {"AvatarIndex", "3x"}}), "B", 0,
         std::nullopt, true},
        {"address not http", Records({{"LoggedType", "Facebook"}, {"AvatarIndex", "fb"},
                                      {"PlayerAvatarUrl", "file:///etc/passwd"}}),
         "Guest857643", 0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const OpponentProfile profile = ReadOpponentProfile(c.data);
        EXPECT_EQ(profile.name, c.name) << c.label;
        EXPECT_EQ(profile.avatarIndex, c.avatar) << c.label;
        EXPECT_EQ(profile.pictureUrl, c.url) << c.label;
        EXPECT_EQ(!profile.problem.empty(), c.problem) << c.label << ": " << profile.problem;
    }
}

}  // namespace
}  // namespace tavorin
