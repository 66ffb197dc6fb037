#pragma once
// The byte level that the room frames (RoomCodec) and the service frames (ServiceWire) share:
// whole numbers little-endian, a text as its 32-bit length and its bytes, and the first
// refusal kept. Each codec builds its own values on top.
//
// The writer starts empty and, once refused, its result is the first refusal and no bytes.
// The reader checks what is left before every read; after its first refusal every read fails,
// so a decoder never reads past the frame and reports the first thing that was wrong.

#include "platform/Outcome.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

class FrameWriter {
public:
    explicit FrameWriter(std::string& out) : out_(out) { out_.clear(); }

    void Byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void Word(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
    }
    void Long(std::int64_t value) {
        const auto bits = static_cast<std::uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<std::uint8_t>(bits >> shift));
    }
    void Text(std::string_view text) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
            return Refuse("a text is longer than a frame can hold");
        }
        Word(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }

    void Refuse(std::string why) {
        if (!refusal_) refusal_ = std::move(why);
    }
    bool Refused() const { return refusal_.has_value(); }
    // The frame as written, or the first refusal (the frame then holds nothing).
    Outcome Result(std::size_t maxBytes) {
        if (!refusal_ && out_.size() > maxBytes) refusal_ = "the frame is larger than the limit";
        if (refusal_) {
            out_.clear();
            return Outcome::Failed(*refusal_);
        }
        return Outcome::Ok();
    }

private:
    std::string& out_;
    std::optional<std::string> refusal_;
};

class FrameReader {
public:
    explicit FrameReader(std::string_view in) : in_(in) {}

    bool Byte(std::uint8_t& value) {
        if (!Need(1)) return false;
        value = Next();
        return true;
    }
    bool Word(std::uint32_t& value) {
        if (!Need(4)) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Next()) << (8 * i);
        return true;
    }
    bool Long(std::int64_t& value) {
        if (!Need(8)) return false;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(Next()) << (8 * i);
        value = static_cast<std::int64_t>(bits);
        return true;
    }
    // A text whose length is more than `maxBytes` is refused with `tooLong`, before its bytes
    // are looked for.
    bool Text(std::string& text, std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
              std::string_view tooLong = {}) {
        std::uint32_t length = 0;
        if (!Word(length)) return false;
        if (length > maxBytes) return Refuse(std::string(tooLong));
        if (!Need(length)) return false;
        text.assign(in_.substr(pos_, length));
        pos_ += length;
        return true;
    }

    bool AtEnd() const { return pos_ == in_.size(); }
    bool Refuse(std::string why) {
        if (!refusal_) refusal_ = std::move(why);
        return false;
    }
    Outcome Result() const { return refusal_ ? Outcome::Failed(*refusal_) : Outcome::Ok(); }

private:
    std::uint8_t Next() { return static_cast<std::uint8_t>(in_[pos_++]); }
    bool Need(std::size_t bytes) {
        if (refusal_) return false;
        if (in_.size() - pos_ < bytes) return Refuse("the frame ends too early");
        return true;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::optional<std::string> refusal_;
};

}  // namespace tavorin
