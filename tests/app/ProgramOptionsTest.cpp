/*
 * Checks how settings and arguments reach a program, and how errors in them are reported. A
 * settings file fills the deployment settings, environment variables with the prefix TAVORIN_
 * override it, and the origins remember where a value came from so that messages can name the
 * place. Loading returns an empty text on success and the error otherwise, while parsing a command
 * line yields the exit code when the program has to stop. The tests share the process environment,
 * so a variable is set just before the call that reads it and removed right after.
 */
#include "app/Client.h"
#include "app/ProgramOptions.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tavorin {
namespace {

// mkstemp creates the file and replaces the X characters in place, so the pattern must be a
// writable array. The unnamed stream is closed at the end of its statement, so the text is on disk
// before the path is returned. The caller removes the file.
std::string WriteTemp(const std::string& text) {
    char pattern[] = "/tmp/tavorin-settings-XXXXXX";
    close(mkstemp(pattern));
    std::ofstream(pattern) << text;
    return pattern;
}

TEST(DeploymentSettings, TheEnvironmentOverridesTheFile) {
    // The file sets both values and the environment only the first, so the store address shows
    // that the override works setting by setting.
    const std::string path = WriteTemp("PlayFabTitleID = FILE\nstoreAddress = https://store.invalid/a\n");
    setenv("TAVORIN_PlayFabTitleID", "ENVV", 1);
    DeploymentSettings settings;
    EXPECT_EQ(LoadDeploymentSettings(path, true, settings), "");
    unsetenv("TAVORIN_PlayFabTitleID");
    std::remove(path.c_str());
    EXPECT_EQ(settings.PlayFabTitleID, "ENVV");
    EXPECT_EQ(settings.storeAddress, "https://store.invalid/a");
}

TEST(DeploymentSettings, AnUnknownKeyIsRefusedNamingFileAndLine) {
    const std::string path = WriteTemp("# ok\nPlayfabTitleId = X\n");
    DeploymentSettings settings;
    const std::string error = LoadDeploymentSettings(path, true, settings);
    std::remove(path.c_str());
    EXPECT_NE(error.find(path + ":2: unknown setting 'PlayfabTitleId'"), std::string::npos) << error;
}

TEST(DeploymentSettings, TheSecondLineOfAWrappedConnStringIsRefusedWithoutShowingIt) {
    // The line break splits the password, and the second line then reads like a setting named
    // "ter2;SslMode". Quoting that name, as is done for an ordinary unknown key, would print half
    // of the password.
    const std::string path = WriteTemp("connString = SERVER=db;DATABASE=w;PASSWORD=hun\nter2;SslMode=Required\n");
    DeploymentSettings settings;
    const std::string error = LoadDeploymentSettings(path, true, settings);
    std::remove(path.c_str());
    EXPECT_NE(error.find(path + ":2: no setting is named here"), std::string::npos) << error;
    EXPECT_EQ(error.find("ter2"), std::string::npos) << error;
}

TEST(DeploymentSettings, AMissingDefaultFileIsFineButAMissingNamedOneIsNot) {
    DeploymentSettings settings;
    // The second argument says whether the file must exist: false for the default place, true for
    // a file the user named.
    EXPECT_EQ(LoadDeploymentSettings("/nonexistent/settings.conf", false, settings), "");
    EXPECT_NE(LoadDeploymentSettings("/nonexistent/settings.conf", true, settings), "");
}

TEST(DeploymentSettings, ALaterEmptyConnStringIsRefusedNamingFileAndLine) {
    const std::string path = WriteTemp("connString = SERVER=db;DATABASE=w;PASSWORD=hunter2\nwebAddress = x\nconnString =\n");
    DeploymentSettings settings;
    const std::string error = LoadDeploymentSettings(path, false, settings);
    std::remove(path.c_str());
    EXPECT_NE(error.find(path + ":3: 'connString' is set a second time (first on line 1)"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
}

TEST(DeploymentSettings, EachGivenSettingKnowsWhereItCameFrom) {
    const std::string path = WriteTemp("# deployment\nconnString = SERVER=db;DATABASE=w\n");
    setenv("TAVORIN_webAddress", "https://tavorin.invalid", 1);
    DeploymentSettings settings;
    SettingOrigins origins;
    EXPECT_EQ(LoadDeploymentSettings(path, true, settings, &origins), "");
    unsetenv("TAVORIN_webAddress");
    std::remove(path.c_str());
    CommandLine command;
    // The origins are handed over by hand because no command line is parsed here. The file is gone
    // by now, so the answers come from what was noted while loading.
    command.origins = origins;
    EXPECT_EQ(command.Origin("connString"), path + ":2");
    EXPECT_EQ(command.Origin("webAddress"), "the environment variable TAVORIN_webAddress");
    // Neither the file nor the environment gave this one, so its origin is the built-in value.
    EXPECT_EQ(command.Origin("paymentHost"), "the built-in paymentHost");
}

TEST(DeploymentSettings, TheHiddenCoinGrantIsOffUntilConfiguredAndThenExact) {
    DeploymentSettings settings;
    EXPECT_TRUE(settings.addCoinsHackString.empty());
    // Plain equality would not do: with nothing configured, the setting and this name are equal,
    // yet the grant has to stay off.
    EXPECT_FALSE(settings.IsCoinGrantName(""));
    EXPECT_FALSE(settings.IsCoinGrantName("anything"));
    settings.addCoinsHackString = "word:second";
    EXPECT_TRUE(settings.IsCoinGrantName("word:second"));
    // Letter case differs: an ordinary rename.
    EXPECT_FALSE(settings.IsCoinGrantName("Word:Second"));
    // A trailing space makes it a different name, as nothing is trimmed before the comparison.
    EXPECT_FALSE(settings.IsCoinGrantName("word:second "));
    // Takes the name of a setting, not its value.
    EXPECT_TRUE(DeploymentSettings::IsSecret("addCoinsHackString"));
}

TEST(DeploymentSettings, SharedTextsAreComposedFromTheirParts) {
    DeploymentSettings settings;
    settings.storeAddress = "https://store.invalid/tavorin";
    settings.webAddress = "https://tavorin.invalid";
    EXPECT_EQ(settings.PrivateRoomShareText("12345678"),
              "Join me in Tavorin. My PRIVATE ROOM CODE is: 12345678\n\nDownload Tavorin from: "
              "https://store.invalid/tavorin");
    EXPECT_EQ(settings.ScreenShotShareText(),
              "I finished game in Tavorin. It's my score :-) Join me and download Tavorin: https://tavorin.invalid");
}

TEST(CommandLine, HelpAndVersionStopTheProgramWithSuccess) {
    const ProgramInfo info{"tavorin-test", "A test.", "[options]", {{"--games N", "play N matches"}}};
    for (const char* option : {"--help", "--version"}) {
        const char* argv[] = {"tavorin-test", option};
        CommandLine command;
        testing::internal::CaptureStdout();
        const auto exit = ParseCommandLine(2, argv, info, command);
        const std::string out = testing::internal::GetCapturedStdout();
        // Exit code 0 means stop now with success, in contrast to the 2 that the tests below
        // expect for bad settings.
        EXPECT_EQ(exit, 0) << option;
        EXPECT_NE(out.find("tavorin-test"), std::string::npos) << option;
    }
    EXPECT_NE(HelpText(info).find("--games N"), std::string::npos);
    // The program lists only its own options, so the help text itself adds the deployment
    // settings.
    EXPECT_NE(HelpText(info).find("addCoinsHackString"), std::string::npos);
}

TEST(CommandLine, ABadSettingsFileStopsWithAnError) {
    const ProgramInfo info{"tavorin-test", "A test.", "", {}};
    const char* argv[] = {"tavorin-test", "--settings", "/nonexistent/x.conf"};
    CommandLine command;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseCommandLine(3, argv, info, command), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent/x.conf"), std::string::npos);
    // The option is the last argument and has no value after it, which is refused like a file that
    // cannot be read.
    const char* dangling[] = {"tavorin-test", "--settings"};
    // Captured only to keep the expected message out of the test's own output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseCommandLine(2, dangling, info, command), 2);
    testing::internal::GetCapturedStderr();
}

TEST(CommandLine, ADefaultSettingsFileThatIsThereButUnreadableStopsTheProgram) {
    // The default file may be missing; a folder in its place is no "missing file": going on
    // would run the client or the admin tool on a fresh local wallet.
    char pattern[] = "/tmp/tavorin-config-XXXXXX";
    const std::string config = mkdtemp(pattern);
    const std::string path = config + "/tavorin/settings.conf";
    // Creates a folder at the very path where the default settings file is looked for.
    std::filesystem::create_directories(path);
    // No --settings is given below, so the program falls back on the default place, which this
    // variable moves into the temporary folder.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const ProgramInfo info{"tavorin-test", "A test.", "", {}};
    const char* argv[] = {"tavorin-test", "pending"};
    CommandLine command;
    testing::internal::CaptureStderr();
    const auto exit = ParseCommandLine(2, argv, info, command);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
    EXPECT_EQ(exit, 2);
    EXPECT_NE(err.find("cannot read the settings file " + path + ": it is a folder"), std::string::npos) << err;
}

TEST(CommandLine, TakeFlagRemovesEveryCopyOfTheFlag) {
    // One copy stands before the command and one after it. Both go, the rest keeps its order, and
    // a second call finds nothing left to take.
    std::vector<std::string> arguments{"--local-wallet", "settle", "3", "--local-wallet"};
    EXPECT_TRUE(TakeFlag(arguments, "--local-wallet"));
    EXPECT_EQ(arguments, (std::vector<std::string>{"settle", "3"}));
    EXPECT_FALSE(TakeFlag(arguments, "--local-wallet"));
}

TEST(ArgumentReader, ReadsValuesNumbersAndReportsLeftovers) {
    // Each call takes its option out of the list, so what nobody asked for remains at the end.
    // "--seats x" is taken as well: it yields no number and sets the error, but it is not among
    // the leftovers.
    ArgumentReader reader({"--games", "20", "--mode", "master", "--bench", "--seats", "x", "stray"});
    EXPECT_EQ(reader.Number("--games", 1, 1000000), 20);
    EXPECT_EQ(reader.Value("--mode"), "master");
    EXPECT_TRUE(reader.Flag("--bench"));
    // A flag that was not given simply reads as false.
    EXPECT_FALSE(reader.Flag("--replay"));
    EXPECT_FALSE(reader.Number("--seats", 2, 4).has_value());
    EXPECT_NE(reader.Error().find("--seats"), std::string::npos);
    EXPECT_EQ(reader.Leftovers(), "unknown argument: stray");
}

TEST(Client, EachClientHasItsOwnPlayerSessionAndTableChoice) {
    ManualClock clock;
    MemoryPreferences prefs;
    MemoryLog log;
    SeededRandom random(1);
    SystemRandom system;
    // Both clients get the same clock, preferences, log and random sources, so state that differs
    // between them has to live in the client itself.
    Client first({clock, prefs, log, random, system}, DeploymentSettings{});
    Client second({clock, prefs, log, random, system}, DeploymentSettings{});
    EXPECT_NE(&first.tableChoice(), &second.tableChoice());
    EXPECT_NE(&first.playerSession(), &second.playerSession());
    // Different addresses do not rule out shared data behind them, so the first client is changed
    // and the second one is read.
    first.tableChoice().payoutCoins = 50;
    first.playerSession().nameMy = "first";
    EXPECT_EQ(second.tableChoice().payoutCoins, 0);
    EXPECT_FALSE(second.playerSession().nameMy.has_value());
}

}  // namespace
}  // namespace tavorin
