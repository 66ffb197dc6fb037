#pragma once
// What the account tests share: a scratch folder for the outboxes, and reading the codes and
// reset links back out of them (the only place a code or a link ever goes).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tavorin::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavorin-accounts-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last code the SMS outbox file at `path` holds for `number`; empty without one.
inline std::string LastCodeFor(const std::string& path, const std::string& number) {
    const std::string text = ReadWhole(path);
    const auto block = text.rfind("To: " + number + "\n");
    if (block == std::string::npos) return {};
    const std::string marker = "code is ";
    const auto at = text.find(marker, block);
    if (at == std::string::npos) return {};
    return text.substr(at + marker.size(), 4);
}

// The token of the last reset link the mail outbox file at `path` holds for `address`.
inline std::string LastResetTokenFor(const std::string& path, const std::string& address) {
    const std::string text = ReadWhole(path);
    const auto block = text.rfind("To: " + address + "\n");
    if (block == std::string::npos) return {};
    const std::string marker = "reset-password?token=";
    const auto at = text.find(marker, block);
    if (at == std::string::npos) return {};
    const auto start = at + marker.size();
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace tavorin::testing
