#pragma once
// What the lobby shows of an opponent, read from the opponent's public user data: the name
// and either an avatar table entry or the address of a downloaded picture.
//
// A record the game cannot read fully still gives a seat: a missing or bad part falls back
// to the default name "Guest857643" and avatar 0, and `problem` says what was wrong, so every
// player in a room is counted once whatever their record holds.

#include "platform/PlayerBackend.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

// The avatar table's length (the pictures "avatar/0" … "avatar/<kAvatarCount - 1>").
inline constexpr int kAvatarCount = 12;
inline constexpr std::string_view kDefaultOpponentName = "Guest857643";
// A downloaded picture larger than this is not used.
inline constexpr std::size_t kMaxPictureBytes = 2 * 1024 * 1024;

struct OpponentProfile {
    std::string name;
    int avatarIndex = 0;                    // used when there is no picture address
    std::optional<std::string> pictureUrl;  // an account with its own picture, to download
    std::string problem;                    // empty when the record was read in full
};

OpponentProfile ReadOpponentProfile(const UserDataRecords& data);

// Whether `url` is an address a picture may be fetched from: http or https, no spaces or
// control characters, bounded length.
bool IsPictureAddress(std::string_view url);

}  // namespace tavorin
