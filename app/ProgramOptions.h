#pragma once
// The command line every program shares: --help, --version and --settings FILE, and the
// loading of the deployment settings (file first, then TAVORIN_<key> environment
// variables on top).

#include "config/StaticStrings.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

struct ProgramInfo {
    std::string name;     // "tavorin-sim"
    std::string summary;  // one line
    std::string usage;    // "[options]"
    // Program-specific options for the help text: {"--games N", "play N matches"}.
    std::vector<std::pair<std::string, std::string>> options;
};

// Where each setting that was given came from, for messages: "FILE:LINE" or the
// environment variable's name.
using SettingOrigins = std::map<std::string, std::string, std::less<>>;

struct CommandLine {
    DeploymentSettings settings;
    std::string settingsPath;
    SettingOrigins origins;
    std::vector<std::string> arguments;  // everything not taken by the common options

    // "FILE:LINE", "the environment variable TAVORIN_<key>", or, for a setting nobody
    // gave, "the built-in <key>".
    std::string Origin(std::string_view key) const;
};

// Handles the common options. Returns an exit code when the program should stop at once
// (after --help or --version: 0; a bad option or settings file: 2, with a message on stderr).
std::optional<int> ParseCommandLine(int argc, const char* const* argv, const ProgramInfo& info, CommandLine& out);

// Reads the settings file at `path` (missing is fine unless `explicitPath`; unreadable, a
// folder or a key set twice never is), then the environment. Returns an error message,
// empty on success. `origins`, when given, learns where each setting came from.
std::string LoadDeploymentSettings(const std::string& path, bool explicitPath, DeploymentSettings& out,
                                   SettingOrigins* origins = nullptr);

// Takes every `flag` out of `arguments`; true when there was one.
bool TakeFlag(std::vector<std::string>& arguments, std::string_view flag);

std::string VersionText(const std::string& programName);
std::string HelpText(const ProgramInfo& info);

// Reads "--name VALUE" style arguments left over by ParseCommandLine.
class ArgumentReader {
public:
    explicit ArgumentReader(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    bool Flag(const std::string& name);
    std::optional<std::string> Value(const std::string& name);
    // A whole number within [low, high]; sets Error() when present but malformed.
    std::optional<long long> Number(const std::string& name, long long low, long long high);
    // Arguments nobody asked for, as an error message; empty when none.
    std::string Leftovers() const;
    const std::string& Error() const { return error_; }

private:
    std::vector<std::string> arguments_;
    std::vector<bool> used_ = std::vector<bool>(arguments_.size(), false);
    std::string error_;
};

}  // namespace tavorin
