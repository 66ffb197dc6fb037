#pragma once
// The deployment settings file: "key = value" lines, "#" starting a comment line, blank
// lines ignored. The file knows no keys; the caller says which exist. A key may appear once:
// a second line for it (say an empty connString below a real one) would silently undo the
// first, so it is an error naming both lines.

#include <optional>
#include <string>
#include <string_view>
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

// The largest settings file read; anything longer (or endless, like a device) is refused.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// Reads `path`. Only a file that is not there at all may be missing, and only when not
// `mustExist`: a file that cannot be read, a folder, or a link that leads nowhere is always
// an error, since going on without it would run on defaults nobody chose.
SettingsFileResult ReadSettingsFile(const std::string& path, bool mustExist);

// The lines of a settings file already in memory; `path` only names it in messages.
SettingsFileResult ParseSettingsText(std::string_view text, const std::string& path);

// $XDG_CONFIG_HOME/tavorin/settings.conf, or ~/.config/tavorin/settings.conf.
std::string DefaultSettingsPath();
// $XDG_DATA_HOME/tavorin, or ~/.local/share/tavorin: preferences and the local wallet.
std::string UserDataDirectory();

// The value of an environment variable, absent when unset.
std::optional<std::string> Environment(const std::string& name);

}  // namespace tavorin
