/*
 * Reads and replaces one small text, held in memory or in a file, and reports failures as an
 * Outcome. The file write prepares a sibling file and renames it over the target only once it is
 * written, flushed and closed, so a failure before the rename leaves the old text in place.
 */
#include "platform/DurableText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorin {

Outcome MemoryDurableText::Read(std::string& out) const {
    if (failReads) return Outcome::Failed("the text cannot be read");
    out = text;
    return Outcome::Ok();
}

Outcome MemoryDurableText::Write(std::string_view value) {
    if (failWrites) return Outcome::Failed("the text cannot be written");
    text = std::string(value);
    ++writes;
    return Outcome::Ok();
}

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes all of `text` to `fd`, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write keeps the loop going: if 4 of 10 bytes are accepted, the next call offers
        // the remaining 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

Outcome FileDurableText::Read(std::string& out) const {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path_, error);
    // Tested before error, because a missing file may set error as well and must still read as
    // empty.
    if (status.type() == fs::file_type::not_found) {
        out.clear();
        return Outcome::Ok();
    }
    if (error) return Outcome::Failed("cannot look at " + path_ + ": " + error.message());
    if (status.type() != fs::file_type::regular) return Outcome::Failed(path_ + " is not a file");
    std::ifstream in(path_, std::ios::binary);
    if (!in) return Outcome::Failed("cannot open " + path_);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return Outcome::Failed("cannot read " + path_);
    // Assigned only after the read has succeeded, so a failure leaves the caller's string as it
    // was.
    out = std::move(text).str();
    return Outcome::Ok();
}

Outcome FileDurableText::Write(std::string_view text) {
    namespace fs = std::filesystem;
    const fs::path target(path_);
    // A bare file name has an empty parent path; "." stands in so the folder can be opened for the
    // flush below.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return Outcome::Failed("cannot make the folder " + folder.string() + ": " + error.message());

    const std::string temporary = path_ + ".tmp";
    // O_TRUNC discards what an interrupted earlier write may have left; 0600 limits access to the
    // owner.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Outcome::Failed(SystemError("cannot create", temporary));
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // incomplete content.
    if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
        // The message is built before close and unlink, which may overwrite errno.
        const std::string why = SystemError("cannot write", temporary);
        ::close(fd);
        ::unlink(temporary.c_str());
        return Outcome::Failed(why);
    }
    if (::close(fd) != 0) {
        const std::string why = SystemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        return Outcome::Failed(why);
    }
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        const std::string why = SystemError("cannot replace", path_);
        ::unlink(temporary.c_str());
        return Outcome::Failed(why);
    }
    // The rename itself is on the disk only once the folder is.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Outcome::Ok();
}

}  // namespace tavorin
