// Arbitrary bytes as the deployment settings file, read the way every program reads it: the
// file's lines, then the settings they name. A file may be refused, with its name and line;
// one that is read must give back what it says: trimmed keys without "=", lines in order,
// and each setting that one line names holding that line's value.
#include "app/ProgramOptions.h"
#include "config/StaticStrings.h"
#include "platform/SettingsFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace {

// One file for the whole run, rewritten for each input; removed when the run ends.
struct ScratchFile {
    ScratchFile() {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tavorin-settings-fuzz-" +
               std::to_string(::getpid()) + ".conf";
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    std::string path;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool Trimmed(std::string_view text) { return text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile file;
    {
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    const tavorin::SettingsFileResult read = tavorin::ReadSettingsFile(file.path, true);
    if (!read.error.empty()) {
        if (read.error.rfind(file.path + ":", 0) != 0) std::abort();  // names the file and line
        return 0;
    }
    std::map<std::string, int> lines;  // key -> how many lines name it
    int previous = 0;
    for (const auto& entry : read.entries) {
        if (entry.key.empty() || entry.key.find('=') != std::string::npos) std::abort();
        if (!Trimmed(entry.key) || !Trimmed(entry.value)) std::abort();
        if (entry.line <= previous) std::abort();
        previous = entry.line;
        ++lines[entry.key];
    }

    tavorin::DeploymentSettings settings;
    const std::string error = tavorin::LoadDeploymentSettings(file.path, true, settings);
    if (!error.empty()) {
        if (error.rfind(file.path + ":", 0) != 0) std::abort();
        return 0;
    }
    for (const auto& entry : read.entries) {
        if (lines[entry.key] != 1) continue;
        if (tavorin::Environment("TAVORIN_" + entry.key)) continue;  // the environment wins
        if (settings.Get(entry.key) != entry.value) std::abort();
    }
    return 0;
}
