#pragma once
// The deployment settings file: "key = value" lines, "#" starting a comment line, blank
// lines ignored. The file knows no keys; the caller says which exist.

#include <optional>
#include <string>
#include <vector>

namespace tavorin {

struct SettingsEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct SettingsFileResult {
    std::vector<SettingsEntry> entries;
    std::string error;  // empty when the file was read (or was allowed to be missing)
};

// Reads `path`. A missing file is an error only when `mustExist`.
SettingsFileResult ReadSettingsFile(const std::string& path, bool mustExist);

// $XDG_CONFIG_HOME/tavorin/settings.conf, or ~/.config/tavorin/settings.conf.
std::string DefaultSettingsPath();
// $XDG_DATA_HOME/tavorin, or ~/.local/share/tavorin: preferences and the local wallet.
std::string UserDataDirectory();

// The value of an environment variable, absent when unset.
std::optional<std::string> Environment(const std::string& name);

}  // namespace tavorin
