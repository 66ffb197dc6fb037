#include "platform/SettingsFile.h"

#include "platform/TextEscape.h"

#include <cstdlib>
#include <fstream>

namespace tavorin {

std::optional<std::string> Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const auto base = Environment(variable); base && !base->empty() && (*base)[0] == '/') {
        return *base + "/tavorin";
    }
    const std::string home = Environment("HOME").value_or(".");
    return home + "/" + fallbackUnderHome + "/tavorin";
}
}  // namespace

std::string DefaultSettingsPath() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/settings.conf"; }

std::string UserDataDirectory() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

SettingsFileResult ReadSettingsFile(const std::string& path, bool mustExist) {
    SettingsFileResult result;
    std::ifstream in(path);
    if (!in) {
        if (mustExist) result.error = "cannot read the settings file " + path;
        return result;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#') continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            result.error = path + ":" + std::to_string(number) + ": expected key = value";
            return result;
        }
        const std::string_view key = Trim(text.substr(0, equals));
        if (key.empty()) {
            result.error = path + ":" + std::to_string(number) + ": the setting has no name";
            return result;
        }
        result.entries.push_back(SettingsEntry{std::string(key), std::string(Trim(text.substr(equals + 1))), number});
    }
    return result;
}

}  // namespace tavorin
