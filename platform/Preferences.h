#pragma once
// The device's key-value preference store: integers and texts by key. A missing integer
// reads as 0 and a missing text as absent, which is what every "Enable…" switch relies on
// (0 or no entry means on).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavorin {

class Preferences {
public:
    virtual ~Preferences() = default;

    virtual int GetInt(std::string_view key) const = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual std::optional<std::string> GetString(std::string_view key) const = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    // Makes the values survive the end of the program; true when they did.
    virtual bool Save() = 0;
};

// Keeps the values in memory; the base of the file store and what tests use directly.
class MemoryPreferences : public Preferences {
public:
    using Value = std::variant<int, std::string>;

    int GetInt(std::string_view key) const override;
    void SetInt(std::string_view key, int value) override;
    std::optional<std::string> GetString(std::string_view key) const override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    bool Save() override { return true; }

    const std::map<std::string, Value, std::less<>>& Values() const { return values_; }

protected:
    std::map<std::string, Value, std::less<>> values_;
};

// Keeps the values in one text file, written whole on Save() through a temporary file and
// a rename, so a crash mid-write leaves the previous file intact.
class FilePreferences final : public MemoryPreferences {
public:
    explicit FilePreferences(std::string path);
    bool Save() override;
    const std::string& Path() const { return path_; }

private:
    void Load();
    std::string path_;
};

}  // namespace tavorin
