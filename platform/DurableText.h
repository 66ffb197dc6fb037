#pragma once
// One small text kept across runs of the program, such as the wallet's changes the database
// has not confirmed yet. Write replaces the whole text; once it has returned Ok the text
// survives the program's end, a crash and a power cut. Read gives the last text written,
// or an empty text when none ever was.

#include "platform/Outcome.h"

#include <string>
#include <string_view>

namespace tavorin {

class DurableText {
public:
    virtual ~DurableText() = default;
    // Fills `text`; Failed (with `text` untouched) when what is stored cannot be read.
    virtual Outcome Read(std::string& text) const = 0;
    virtual Outcome Write(std::string_view text) = 0;
};

// Keeps the text in memory: for tests, which can also make it fail.
class MemoryDurableText final : public DurableText {
public:
    Outcome Read(std::string& text) const override;
    Outcome Write(std::string_view text) override;

    std::string text;
    int writes = 0;
    bool failReads = false;
    bool failWrites = false;
};

// Keeps the text in one file. A write goes to a temporary file beside it, is flushed to the
// disk and renamed over the file, and the folder is flushed too, so the file always holds
// either the old text or the new one whole. A missing file reads as an empty text; a file
// that exists but cannot be read (a folder in its place, no permission) is an error.
class FileDurableText final : public DurableText {
public:
    explicit FileDurableText(std::string path) : path_(std::move(path)) {}
    Outcome Read(std::string& text) const override;
    Outcome Write(std::string_view text) override;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tavorin
