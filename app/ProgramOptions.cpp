/*
 * Turns the command line, a settings file and the environment into settings plus a list of
 * arguments still to be read. ParseCommandLine handles the options common to the programs and
 * loads the settings; an ArgumentReader then lets each caller pick its own options out of the
 * rest, marking what it takes. Leftovers has to come last, because it reports whatever is still
 * unmarked. Parsing answers an exit code when the program should stop, 0 after help or version and
 * 2 after an error, and nothing when it should go on.
 */
#include "app/ProgramOptions.h"

#include "platform/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace tavorin {

std::string VersionText(const std::string& programName) { return programName + " " TAVORIN_VERSION; }

std::string HelpText(const ProgramInfo& info) {
    std::string text = "Usage: " + info.name + " " + info.usage + "\n" + info.summary + "\n\nOptions:\n";
    auto line = [&text](const std::string& option, const std::string& what) {
        text += "  " + option;
        // Pads the option to 24 columns: "--help" has 6 characters and gets 18 spaces. An option
        // of 24 or more still gets one space, and the subtraction never wraps below zero.
        text += std::string(option.size() < 24 ? 24 - option.size() : 1, ' ');
        text += what + "\n";
    };
    for (const auto& [option, what] : info.options) line(option, what);
    line("--settings FILE", "read the deployment settings from FILE (default " + DefaultSettingsPath() + ")");
    line("--help", "show this help and exit");
    line("--version", "show the version and exit");
    text += "\nSettings (key = value in the settings file, or the environment variable TAVORIN_<key>):\n ";
    for (const auto key : DeploymentSettings::Keys()) {
        text += " ";
        text += key;
    }
    text += "\n";
    return text;
}

namespace {

bool LooksLikeSettingName(std::string_view key) {
    constexpr std::size_t kLongestName = 64;
    if (key.size() > kLongestName) return false;
    // The unsigned char parameter matters: isalnum is undefined for the negative values a plain
    // char can hold. An empty key passes.
    return std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

// Applies the file first and the environment second, so a variable overrides the same key in the
// file and its origin replaces the file's. Returns an empty string on success. On an unknown key
// it stops at once, leaving the earlier entries already set in `out`.
std::string LoadDeploymentSettings(const std::string& path, bool explicitPath, DeploymentSettings& out,
                                   SettingOrigins* origins) {
    const SettingsFileResult file = ReadSettingsFile(path, explicitPath);
    if (!file.error.empty()) return file.error;
    for (const auto& entry : file.entries) {
        if (!out.Set(entry.key, entry.value)) {
            const std::string where = path + ":" + std::to_string(entry.line) + ": ";
            // What stands before "=" is shown only when it looks like a name: on the second
            // line of a wrapped connString it is the tail of the password.
            if (!LooksLikeSettingName(entry.key)) return where + "no setting is named here; the names are letters and digits";
            return where + "unknown setting '" + entry.key + "'";
        }
        if (origins) (*origins)[entry.key] = path + ":" + std::to_string(entry.line);
    }
    for (const auto key : DeploymentSettings::Keys()) {
        // The key keeps its case, so servicesAddress is read from TAVORIN_servicesAddress.
        const std::string variable = "TAVORIN_" + std::string(key);
        if (auto value = Environment(variable)) {
            out.Set(key, std::move(*value));
            if (origins) (*origins)[std::string(key)] = "the environment variable " + variable;
        }
    }
    return {};
}

std::string CommandLine::Origin(std::string_view key) const {
    if (const auto found = origins.find(key); found != origins.end()) return found->second;
    return "the built-in " + std::string(key);
}

// Removes every occurrence of the flag, whereas ArgumentReader::Flag takes one per call and leaves
// a repeat for Leftovers to report.
bool TakeFlag(std::vector<std::string>& arguments, std::string_view flag) {
    const auto before = arguments.size();
    std::erase(arguments, flag);
    return arguments.size() != before;
}

// Help and version answer as soon as they are met, before any settings are loaded, so a broken
// settings file cannot block them. When --settings is repeated, the last file wins.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, const ProgramInfo& info, CommandLine& out) {
    std::optional<std::string> settingsPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(HelpText(info).c_str(), stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s\n", VersionText(info.name).c_str());
            return 0;
        }
        if (argument == "--settings") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: --settings needs a file name\n", info.name.c_str());
                return 2;
            }
            // Steps over the file name so that the loop does not read it as an argument of its
            // own.
            settingsPath = argv[++i];
            continue;
        }
        out.arguments.push_back(argument);
    }
    out.settingsPath = settingsPath.value_or(DefaultSettingsPath());
    const std::string error =
        LoadDeploymentSettings(out.settingsPath, settingsPath.has_value(), out.settings, &out.origins);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", info.name.c_str(), error.c_str());
        return 2;
    }
    return std::nullopt;
}

bool ArgumentReader::Flag(const std::string& name) {
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (!used_[i] && arguments_[i] == name) {
            used_[i] = true;
            return true;
        }
    }
    return false;
}

std::optional<std::string> ArgumentReader::Value(const std::string& name) {
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (used_[i] || arguments_[i] != name) continue;
        // The name is marked even when its value turns out to be missing, so Leftovers does not
        // also call it unknown.
        used_[i] = true;
        if (i + 1 >= arguments_.size()) {
            error_ = name + " needs a value";
            // An absent option gives the same empty result; only the stored error tells the two
            // apart, so callers must check Error() after reading.
            return std::nullopt;
        }
        used_[i + 1] = true;
        // The value is taken whatever it looks like, so "-5" reaches Number and is judged there by
        // its range.
        return arguments_[i + 1];
    }
    return std::nullopt;
}

std::optional<long long> ArgumentReader::Number(const std::string& name, long long low, long long high) {
    const auto text = Value(name);
    if (!text) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character it cannot use, so "5s" parses as 5 but is refused
    // because `end` is not at the end of the text. A number too large for long long comes back as
    // an error code. Both bounds are allowed values.
    if (error != std::errc() || end != text->data() + text->size() || value < low || value > high) {
        error_ = name + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return std::nullopt;
    }
    return value;
}

std::string ArgumentReader::Leftovers() const {
    std::string text;
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        // Unread "--foo" and "bar" give "unknown argument: --foo, bar"; when everything was taken
        // the text stays empty, which callers read as no error.
        if (!used_[i]) text += (text.empty() ? "unknown argument: " : ", ") + arguments_[i];
    }
    return text;
}

}  // namespace tavorin
