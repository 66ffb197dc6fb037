#include "platform/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace tavorin {
namespace {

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

TEST(SettingsFile, FoldersFollowTheXdgVariables) {
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(DefaultSettingsPath(), "/cfg/tavorin/settings.conf");
    EXPECT_EQ(UserDataDirectory(), "/data/tavorin");
    // A relative value is ignored, as the conventions ask.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(DefaultSettingsPath(), "/home/p/.config/tavorin/settings.conf");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDataDirectory(), "/home/p/.local/share/tavorin");
}

}  // namespace
}  // namespace tavorin
