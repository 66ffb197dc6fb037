// Scenario files: every refusal names its line and shows the file's bytes escaped; files
// that are no scenario (a directory, endless input, an oversized file) are refused with a
// message instead of being read.
#include "harness/Scenario.h"
#include "harness/SimRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavorin::sim {
namespace {

// Feeds faulty scenario texts and unreadable paths to the parser, the file reader and the
// simulator's replay, and expects the same words of refusal from each stage that sees the fault.
// Tables of cases pair an input with a part of its message. HasRawControlByte then checks that no
// control byte of the input came through unescaped, letting only newlines pass. The ScenarioFiles
// fixture supplies real files for the size limit and path cases.
bool HasRawControlByte(const std::string& text) {
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20
        // without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
    }
    return false;
}

// A text with a NUL byte in it.
constexpr char kWithNul[] = "mode classic\nseats 2\nbot-dice 1 4\0\nbot-delays 1 1\n";

TEST(Scenario, RefusalsNameTheirLine) {
    struct Case {
        std::string text;
        std::string message;  // a part of the refusal, its line included
        bool whenPlayed = false;  // the file parses; the replay stops at the line
    };
    const Case cases[] = {
        {"mode classic\nseats 3\n", "line 2: seats is 2 or 4"},
        {"mode fast\nseats 2\n", "line 1: mode is"},
        {"mode classic\nseats 2\nbot-dice 1 7\nbot-delays 1 1\n", "line 3: a bot dice value is 1 to 6, not '7'"},
        {"mode classic\nseats 2\nbot-dice 1 2\nbot-delays 1 x\n", "line 4: a bot pause"},
        {"mode classic\nseats 2\nbot-dice 1\nbot-delays 1 1\n", "line 4: bot-dice and bot-delays must have the same length"},
        {"mode classic\nseats 2\n", "line 2: bot seats need"},
        {"mode classic\nseats 2\nme 0\nbot-dice 1\nbot-delays 1\npick 0\n", "line 6: the player must roll here", true},
        {"mode classic\nseats 2\nfly 1\n", "line 3: unknown keyword 'fly'"},
        // A second mode or seats line, even one that agrees with the first.
        {"mode classic\nseats 2\n# a comment\nmode classic\n", "line 4: mode is given a second time (first on line 1)"},
        {"mode master\nseats 4\nbot-dice 1\nbot-delays 2\nseats 2\n", "line 5: seats is given a second time (first on line 2)"},
        // What the file lacks is named at its end.
        {"seats 2\n\n", "line 2: the file ends without a mode line"},
        {"mode quick\n", "line 1: the file ends without a seats line"},
        {"mode classic\nseats 2\nfirst 3\nbot-dice 1\nbot-delays 1\n", "line 3: first names a seat"},
        {"mode classic\nseats 2\nme 2\nbot-dice 1\nbot-delays 1\n", "line 3: me names a seat"},
        {"mode classic\nseats 4\nbot-dice 1\nbot-delays 1\nroll 6\n", "line 5: roll and pick need a local player"},
        // Control bytes of the file are shown escaped.
        {"mode classic\nseats 2\nf\x01y\x1b[2J 1\n", "line 3: unknown keyword 'f\\x01y\\x1b[2J'"},
        {"mode classic\nseats 2\nbot-dice 1 \x7f\x07\nbot-delays 1 1\n", "line 3: a bot dice value is 1 to 6, not '\\x7f\\x07'"},
        {std::string(kWithNul, sizeof kWithNul - 1), "line 3: a bot dice value is 1 to 6, not '4\\x00'"},
        {"mode cla\rssic\n", "line 1: mode is"},
    };
    for (const Case& c : cases) {
        // The trace is escaped too, so a failing case doesn't print its raw control bytes.
        SCOPED_TRACE(ShownText(c.text, 200));
        Scenario scenario;
        const Outcome parsed = ParseScenario(c.text, scenario);
        // A pick without a roll is well-formed text, so parsing accepts it and only the replay
        // below can refuse it.
        if (c.whenPlayed) {
            EXPECT_TRUE(parsed.ok) << parsed.error;
        } else {
            EXPECT_FALSE(parsed.ok);
            EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
            EXPECT_FALSE(HasRawControlByte(parsed.error)) << ShownText(parsed.error, 200);
        }
        // The simulator's replay refuses it the same way, as a usage error.
        std::ostringstream out, err;
        EXPECT_EQ(RunReplayText(c.text, out, err), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_FALSE(HasRawControlByte(err.str()));
    }
}

// A backslash is doubled so that one in the input can't be mistaken for the start of an escape.
// The limit doesn't count the dots: 50 characters cut at 10 give 13.
TEST(Scenario, ShownTextEscapesAndCuts) {
    EXPECT_EQ(ShownText("plain words"), "plain words");
    EXPECT_EQ(ShownText("a\tb\\c\nd\re\x1f"), "a\\tb\\\\c\\nd\\re\\x1f");
    EXPECT_EQ(ShownText(std::string(50, 'x'), 10), std::string(10, 'x') + "...");
}

class ScenarioFiles : public ::testing::Test {
protected:
    ScenarioFiles() {
        // The object's address keeps the folders of two live fixtures in one process apart.
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("scenario-files-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder_);
    }
    ~ScenarioFiles() override {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument instead of
        // throwing out of the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        // Binary mode keeps the size on disk equal to text.size(), which the limit cases rely on.
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path folder_;
};

TEST_F(ScenarioFiles, FilesThatAreNoScenarioAreRefusedWithAMessage) {
    struct Case {
        std::string path;
        std::string message;
    };
    // The mode line has 13 bytes and the last newline one, so this file is 14 bytes over the
    // limit.
    const std::string big = Write("big.txt", "mode classic\n" + std::string(kMaxScenarioBytes, '#') + "\n");
    // /dev/zero never ends, so its refusal has to come after a bounded read. The last path doesn't
    // exist either, but its row checks that the escape byte in the name is shown as text.
    const Case cases[] = {
        {"/dev/zero", "/dev/zero is longer than"},
        {big, "is longer than " + std::to_string(kMaxScenarioBytes) + " bytes"},
        {folder_.string(), "is a directory"},
        {(folder_ / "missing.txt").string(), "cannot read"},
        {(folder_ / "bad\x1bname").string(), "bad\\x1bname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShownText(c.path, 200));
        std::string text;
        const Outcome read = ReadScenarioFile(c.path, text);
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
        EXPECT_FALSE(HasRawControlByte(read.error));
        std::ostringstream out, err;
        EXPECT_EQ(RunReplay(c.path, out, err), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(ScenarioFiles, AFileAtTheLimitIsRead) {
    const std::string head = "mode classic\nseats 2\nbot-dice 1\nbot-delays 2\n";
    // The filler is one long comment line, so the scenario still parses. The head takes 45 bytes
    // and the newline one, leaving kMaxScenarioBytes - 46 for the '#' signs; the limit itself is
    // still allowed.
    const std::string text = head + std::string(kMaxScenarioBytes - head.size() - 1, '#') + "\n";
    ASSERT_EQ(text.size(), kMaxScenarioBytes);
    std::string read;
    ASSERT_TRUE(ReadScenarioFile(Write("limit.txt", text), read).ok);
    EXPECT_EQ(read, text);
    Scenario scenario;
    EXPECT_TRUE(ParseScenario(read, scenario).ok);
    EXPECT_EQ(scenario.setup.seats, 2);
}

}  // namespace
}  // namespace tavorin::sim
