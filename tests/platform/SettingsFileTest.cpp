/*
 * Checks how "key = value" settings are read, from disk with ReadSettingsFile and from a string
 * with ParseSettingsText, and which folders the environment variables select. Both readers return
 * entries with key, value and line number, plus an error text that is empty on success. Tests
 * built on WriteTemp delete their file right after reading it and before the checks, so a failed
 * assertion does not leave it behind.
 */
#include "platform/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavorin {
namespace {

// Creates a uniquely named file holding the text and returns its path; the caller must delete it.
// mkstemp writes the final name over the X's, so the pattern has to be a writable array and not a
// pointer to a literal. The descriptor is closed at once because the text goes in through a stream
// opened by name.
std::string WriteTemp(const std::string& text) {
    char pattern[] = "/tmp/tavorin-settings-XXXXXX";
    const int fd = mkstemp(pattern);
    close(fd);
    std::ofstream(pattern) << text;
    return pattern;
}

TEST(SettingsFile, ReadsKeyValueLinesSkippingCommentsAndBlanks) {
    const std::string path = WriteTemp("# deployment\n\n  PlayFabTitleID = AB12 \nconnString=host=db;user=u;password=p=q;\n");
    const auto result = ReadSettingsFile(path, true);
    std::remove(path.c_str());
    ASSERT_TRUE(result.error.empty()) << result.error;
    // Fatal on purpose, since the checks below index the first two entries.
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].key, "PlayFabTitleID");
    EXPECT_EQ(result.entries[0].value, "AB12");
    EXPECT_EQ(result.entries[0].line, 3);
    // Only the first "=" separates; the value keeps the rest.
    EXPECT_EQ(result.entries[1].value, "host=db;user=u;password=p=q;");
}

TEST(SettingsFile, ALineWithoutEqualsIsAnErrorNamingTheLine) {
    const std::string path = WriteTemp("PlayFabTitleID = AB12\njust words\n");
    const auto result = ReadSettingsFile(path, true);
    std::remove(path.c_str());
    EXPECT_NE(result.error.find(":2:"), std::string::npos) << result.error;
}

TEST(SettingsFile, AMissingFileIsAnErrorOnlyWhenItMustExist) {
    EXPECT_TRUE(ReadSettingsFile("/nonexistent/tavorin.conf", false).error.empty());
    EXPECT_FALSE(ReadSettingsFile("/nonexistent/tavorin.conf", true).error.empty());
}

TEST(SettingsFile, AKeySetTwiceIsAnErrorNamingBothLines) {
    // A later empty connString would otherwise switch the wallet to a fresh local one.
    const auto result = ParseSettingsText("connString = SERVER=db;DATABASE=w;\n# the local one\nconnString =\n", "s.conf");
    EXPECT_EQ(result.error, "s.conf:3: 'connString' is set a second time (first on line 1)");
    const std::string path = WriteTemp("PlayFabTitleID = A\npaymentHost = h\nPlayFabTitleID = A\n");
    // Passing false excuses only an absent file; this one exists, so its repeated key is still an
    // error.
    const auto fromFile = ReadSettingsFile(path, false);
    std::remove(path.c_str());
    EXPECT_NE(fromFile.error.find(path + ":3: 'PlayFabTitleID' is set a second time"), std::string::npos) << fromFile.error;
    // Keys differing in letter case are different keys here; the caller refuses unknown ones.
    EXPECT_TRUE(ParseSettingsText("a = 1\nA = 2\n", "s.conf").error.empty());
}

TEST(SettingsFile, ATextWithoutFinalNewlineOrWithCarriageReturnsReadsTheSame) {
    const auto result = ParseSettingsText("a = 1\r\n\r\nb = two words\r\nc=3", "s.conf");
    ASSERT_TRUE(result.error.empty()) << result.error;
    ASSERT_EQ(result.entries.size(), 3u);
    EXPECT_EQ(result.entries[1].value, "two words");
    EXPECT_EQ(result.entries[2].line, 4);
    EXPECT_EQ(result.entries[2].value, "3");
}

// Only a name that is not there at all may be a missing default file; anything that is there
// but gives no settings must stop the program rather than let it run on defaults.
TEST(SettingsFile, WhatIsThereButCannotBeReadIsAnErrorEvenWhenItMayBeMissing) {
    // mkdtemp fills in the X's in place and creates the folder. Everything below is made inside
    // it, so one remove_all at the end clears it.
    char pattern[] = "/tmp/tavorin-settings-dir-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string folder = dir + "/folder.conf";
    mkdir(folder.c_str(), 0700);
    const std::string dangling = dir + "/dangling.conf";
    symlink((dir + "/gone.conf").c_str(), dangling.c_str());
    const std::string loop = dir + "/loop.conf";
    // The link points at itself, so following it never reaches a file and the system gives up with
    // its own error.
    symlink(loop.c_str(), loop.c_str());
    const std::string plainFile = dir + "/plain";
    std::ofstream(plainFile) << "a = 1\n";
    const std::string throughAFile = plainFile + "/settings.conf";
    const std::string huge = dir + "/huge.conf";
    {
        std::ofstream out(huge);
        const std::string comment = "# " + std::string(1022, 'x') + "\n";
        // Each line is 2 + 1022 + 1 = 1025 bytes. With the limit of 1024 KiB that the message
        // below names, 1024 lines are written, 1,049,600 bytes in all. The content is nothing but
        // comments, so size is the only possible complaint.
        for (std::size_t written = 0; written <= kMaxSettingsFileBytes; written += comment.size()) out << comment;
    }
    struct Case {
        std::string path;
        const char* why;
    };
    std::vector<Case> cases = {
        {folder, "it is a folder"},
        {dangling, "a link to a file that does not exist"},
        {loop, "Too many levels of symbolic links"},
        {throughAFile, "Not a directory"},
        {huge, "larger than 1024 KiB"},
    };
    const std::string unreadable = dir + "/unreadable.conf";
    std::ofstream(unreadable) << "connString = SERVER=db;DATABASE=w\n";
    chmod(unreadable.c_str(), 0);
    if (geteuid() != 0) cases.push_back({unreadable, "Permission denied"});  // root reads it anyway
    for (const auto& c : cases) {
        // The flag must make no difference here: each path names something that is there, so both
        // values give the same error.
        for (const bool mustExist : {false, true}) {
            const auto result = ReadSettingsFile(c.path, mustExist);
            EXPECT_TRUE(result.entries.empty()) << c.path;
            // The message has a fixed opening with the path, and the reason follows it. Both parts
            // are checked, so a case cannot pass with the wrong reason.
            EXPECT_NE(result.error.find("cannot read the settings file " + c.path + ": "), std::string::npos)
                << c.path << " -> " << result.error;
            EXPECT_NE(result.error.find(c.why), std::string::npos) << c.path << " -> " << result.error;
        }
    }
    // Links are removed themselves and not followed, so the dangling and looping ones do no harm.
    // The unreadable file goes too, since deleting depends on the folder's permissions.
    std::filesystem::remove_all(dir);
}

TEST(SettingsFile, FoldersFollowTheXdgVariables) {
    // The final 1 replaces a value the environment may already hold; otherwise the result would
    // depend on the machine running the test.
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(DefaultSettingsPath(), "/cfg/tavorin/settings.conf");
    EXPECT_EQ(UserDataDirectory(), "/data/tavorin");
    // A relative value is ignored, as the conventions ask.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // HOME supplies the fallback for both folders, so it has to be set before the two checks that
    // leave the XDG values aside.
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(DefaultSettingsPath(), "/home/p/.config/tavorin/settings.conf");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDataDirectory(), "/home/p/.local/share/tavorin");
}

}  // namespace
}  // namespace tavorin
