/*
 * Checks a text kept as a whole in one file: a read gives back the exact bytes of the last write,
 * and a missing file counts as an empty text. Failures come back as an Outcome whose error names
 * the path. Each test works in a fresh folder that is removed when the test ends.
 */
#include "platform/DurableText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavorin {
namespace {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the unique suffix over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tavorin-durable-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::size_t Entries() const {
        // A default-constructed directory_iterator marks the end, so this counts direct entries
        // and does not descend into subfolders.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::string path_;
};

TEST(FileDurableText, AMissingFileReadsEmptyAndAWriteReplacesTheWholeText) {
    TempFolder folder;
    FileDurableText file(folder.File("data/outbox"));  // the folder is made by the first write
    std::string text = "left over";
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "");
    // The NUL is added as a single char because a literal converted to std::string would end at
    // it.
    const std::string awkward = std::string("line one\n\ttabbed\r\nnul:") + '\0' + "end";
    ASSERT_TRUE(file.Write(awkward));
    // A second object on the same path has nothing in memory, so the text must come from the disk.
    ASSERT_TRUE(FileDurableText(folder.File("data/outbox")).Read(text));
    EXPECT_EQ(text, awkward);
    ASSERT_TRUE(file.Write("short"));
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "short");
    ASSERT_TRUE(file.Write(""));
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("data")), {}), 1);
}

TEST(FileDurableText, AFolderInThePlaceOfTheFileIsAnErrorNamingThePath) {
    TempFolder folder;
    std::filesystem::create_directory(folder.File("outbox"));
    FileDurableText file(folder.File("outbox"));
    std::string text = "untouched";
    const Outcome read = file.Read(text);
    EXPECT_FALSE(read);
    EXPECT_NE(read.error.find(folder.File("outbox")), std::string::npos) << read.error;
    // A failed read leaves the caller's text alone, unlike a missing file, which empties it.
    EXPECT_EQ(text, "untouched");
    const Outcome written = file.Write("x");
    EXPECT_FALSE(written);
    EXPECT_NE(written.error.find(folder.File("outbox")), std::string::npos) << written.error;
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("outbox")));
    EXPECT_EQ(folder.Entries(), 1u);
}

}  // namespace
}  // namespace tavorin
