/*
 * Keeps preferences in one map and, for the file store, copies that map to and from a text file.
 * Reads and changes touch only the map. The file is read once, in the constructor, and changes
 * reach the disk only when Save is called.
 */
#include "platform/Preferences.h"

#include "platform/TextEscape.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tavorin {

// A key that holds a text reads as 0, the same as a missing key; HasKey still reports it as
// present.
int MemoryPreferences::GetInt(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : 0;
}

// Replaces whatever the key held, even a text, because a key has one type at a time.
void MemoryPreferences::SetInt(std::string_view key, int value) {
    values_.insert_or_assign(std::string(key), value);
}

std::optional<std::string> MemoryPreferences::GetString(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    const std::string* value = std::get_if<std::string>(&it->second);
    if (!value) return std::nullopt;
    return *value;
}

void MemoryPreferences::SetString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}

bool MemoryPreferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void MemoryPreferences::DeleteKey(std::string_view key) {
    const auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

void MemoryPreferences::DeleteAll() { values_.clear(); }

// File format: one entry a line, "i<TAB>key<TAB>value" for integers and "s<TAB>key<TAB>value"
// for texts, key and value escaped so that tabs and line breaks survive. Lines that do not
// parse are skipped: a damaged line loses that one preference, not the whole store.
FilePreferences::FilePreferences(std::string path) : path_(std::move(path)) { Load(); }

// A file that cannot be opened yields no lines, so the store starts empty. When a key appears
// twice, the later line wins.
void FilePreferences::Load() {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = SplitEscaped(line, '\t');
        if (fields.size() != 3) continue;
        if (fields[0] == "s") {
            values_.insert_or_assign(fields[1], fields[2]);
        } else if (fields[0] == "i") {
            if (const auto number = ParseInt32(fields[2])) values_.insert_or_assign(fields[1], *number);
        }
    }
}

bool FilePreferences::Save() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path_);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
    const std::string temporary = path_ + ".tmp";
    {
        // The enclosing block closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        for (const auto& [key, value] : values_) {
            if (const int* number = std::get_if<int>(&value)) {
                out << "i\t" << EscapeField(key) << '\t' << *number << '\n';
            } else {
                out << "s\t" << EscapeField(key) << '\t' << EscapeField(std::get<std::string>(value)) << '\n';
            }
        }
        out.flush();
        if (!out) return false;
    }
    // The rename clears `error` when it succeeds, so an earlier failure to create the directory
    // does not count by itself; a directory that is really missing already made the open above
    // fail.
    fs::rename(temporary, target, error);
    return !error;
}

}  // namespace tavorin
