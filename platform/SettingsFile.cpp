/*
 * Works out the per-user paths from the environment and reads a settings file into a list of
 * entries in file order. ReadSettingsFile loads the whole file into memory and hands it to
 * ParseSettingsText, which stops at the first bad line. Failures are reported as text in the
 * result's error, so callers must check that first: entries found before a bad line stay in the
 * list.
 */
#include "platform/SettingsFile.h"

#include "platform/TextEscape.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorin {

std::optional<std::string> Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    // Only an absolute path counts: /data gives /data/tavorin, while an empty value or a relative
    // one such as data falls through to the folder under HOME.
    if (const auto base = Environment(variable); base && !base->empty() && (*base)[0] == '/') {
        return *base + "/tavorin";
    }
    const std::string home = Environment("HOME").value_or(".");
    return home + "/" + fallbackUnderHome + "/tavorin";
}
}  // namespace

std::string DefaultSettingsPath() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/settings.conf"; }

std::string UserDataDirectory() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

SettingsFileResult ParseSettingsText(std::string_view text, const std::string& path) {
    SettingsFileResult result;
    auto at = [&path](int line) { return path + ":" + std::to_string(line) + ": "; };
    std::map<std::string, int, std::less<>> firstLines;  // key -> the line that set it
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // The last line may lack a newline. Without the npos case, end + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // '#' counts only at the start of a trimmed line, so "a = 1 # x" has the value "1 # x".
        if (line.empty() || line.front() == '#') continue;
        // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            result.error = at(number) + "expected key = value";
            return result;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty()) {
            result.error = at(number) + "the setting has no name";
            return result;
        }
        // emplace leaves an existing key untouched, so earlier still holds the line that set it
        // first.
        if (const auto [earlier, fresh] = firstLines.emplace(key, number); !fresh) {
            result.error = at(number) + "'" + EscapeField(key) + "' is set a second time (first on line " +
                           std::to_string(earlier->second) + ")";
            return result;
        }
        result.entries.push_back(SettingsEntry{std::string(key), std::string(Trim(line.substr(equals + 1))), number});
    }
    return result;
}

SettingsFileResult ReadSettingsFile(const std::string& path, bool mustExist) {
    SettingsFileResult result;
    auto fail = [&result, &path](const std::string& why) {
        result.error = "cannot read the settings file " + path + ": " + why;
        return result;
    };
    // lstat first: only a name that is not there at all counts as missing, not a link
    // pointing at a file that has gone.
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT && !mustExist) return result;
        return fail(std::strerror(errno));
    }
    // stat follows links where lstat does not, so ENOENT here means the name exists but its target
    // does not.
    if (stat(path.c_str(), &info) != 0) {
        return fail(errno == ENOENT ? std::string("it is a link to a file that does not exist") : std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) return fail("it is a folder, not a file");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved because close() may overwrite errno.
            const int readError = errno;
            close(fd);
            return fail(std::strerror(readError));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after each chunk, so an endless source is cut off at most one buffer past the
        // limit. Exactly 1048576 bytes still pass.
        if (text.size() > kMaxSettingsFileBytes) {
            close(fd);
            return fail("it is larger than " + std::to_string(kMaxSettingsFileBytes / 1024) + " KiB");
        }
    }
    close(fd);
    return ParseSettingsText(text, path);
}

}  // namespace tavorin
