/*
 * Checks a store of numbers and texts under string keys, once in memory and once kept in a file. A
 * missing number reads as 0 and a missing text as no value, so HasKey is what tells a stored 0
 * from nothing. The file tests save with one object and read with another on the same path, which
 * shows what really reached the disk.
 */
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavorin {
namespace {

// Gives a test its own folder and removes it with its contents. Declare it before a store that
// uses it, so that it goes last.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/tavorin-prefs-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TEST(Preferences, MissingKeysReadAsZeroAndAbsent) {
    MemoryPreferences prefs;
    for (const char* key : {"EnableSounds", "EnableVibrations", "EnableNotifications", "EnableFriendsRequestes",
                            "EnablePrivateRoomRequestes"}) {
        EXPECT_EQ(prefs.GetInt(key), 0) << key;
        EXPECT_FALSE(prefs.HasKey(key)) << key;
    }
    EXPECT_FALSE(prefs.GetString("logged").has_value());
}

TEST(Preferences, ValuesOfTheOtherKindReadAsMissing) {
    MemoryPreferences prefs;
    prefs.SetString("LoggedType", "Guest");
    prefs.SetInt("EnableSounds", 1);
    // The wrong getter does not convert: the text "Guest" reads as 0, and the number 1 does not
    // come back as a text.
    EXPECT_EQ(prefs.GetInt("LoggedType"), 0);
    EXPECT_FALSE(prefs.GetString("EnableSounds").has_value());
}

TEST(Preferences, DeleteAllEmptiesTheStore) {
    MemoryPreferences prefs;
    prefs.SetInt("EnableSounds", 1);
    prefs.SetString("logged", "true");
    prefs.DeleteAll();
    EXPECT_EQ(prefs.GetInt("EnableSounds"), 0);
    EXPECT_FALSE(prefs.HasKey("logged"));
}

TEST(FilePreferences, SurviveSaveAndReloadWithAwkwardTexts) {
    TempFolder folder;
    // The folder "sub" does not exist yet, so saving has to create it.
    const std::string path = folder.File("sub/preferences");
    {
        FilePreferences prefs(path);
        prefs.SetInt("EnableSounds", 1);
        prefs.SetInt("negative", -42);
        // Tabs separate the fields of an entry and line feeds separate the entries, so this value
        // would break its own entry if it were written as it is.
        prefs.SetString("email_account", "a\tb\nc\\d");
        prefs.SetString("empty", "");
        ASSERT_TRUE(prefs.Save());
    }
    FilePreferences again(path);
    EXPECT_EQ(again.GetInt("EnableSounds"), 1);
    EXPECT_EQ(again.GetInt("negative"), -42);
    EXPECT_EQ(again.GetString("email_account"), "a\tb\nc\\d");
    // An empty text is a stored value, different from the absent key checked next.
    EXPECT_EQ(again.GetString("empty"), "");
    EXPECT_FALSE(again.HasKey("logged"));
}

TEST(FilePreferences, ADamagedLineLosesOnlyItself) {
    TempFolder folder;
    const std::string path = folder.File("preferences");
    {
        std::ofstream out(path);
        // An entry is a kind, a key and a value with tabs between them, where "i" marks a number
        // and "s" a text.
        out << "i\tEnableSounds\t1\n"
            << "garbage without tabs\n"
            << "i\tEnableVibrations\tnot-a-number\n"
            << "s\tlogged\ttrue\n";
    }
    FilePreferences prefs(path);
    EXPECT_EQ(prefs.GetInt("EnableSounds"), 1);
    // The unreadable number is left out and not stored as 0. The good entry after it shows that
    // loading goes on.
    EXPECT_FALSE(prefs.HasKey("EnableVibrations"));
    EXPECT_EQ(prefs.GetString("logged"), "true");
}

TEST(FilePreferences, DeleteAllThenSaveLeavesAnEmptyStore) {
    TempFolder folder;
    const std::string path = folder.File("preferences");
    FilePreferences prefs(path);
    prefs.SetString("unique_identifier", "x");
    ASSERT_TRUE(prefs.Save());
    prefs.DeleteAll();
    // A save that skipped an empty store would leave the first file in place, and the key would
    // come back.
    ASSERT_TRUE(prefs.Save());
    EXPECT_FALSE(FilePreferences(path).HasKey("unique_identifier"));
}

}  // namespace
}  // namespace tavorin
