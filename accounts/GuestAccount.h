#pragma once
// The device-bound guest account: the custom id kept in the preference "unique_identifier"
// (made once, from the operating system's generator) and the name of a new guest.

#include <string>
#include <string_view>

namespace tavorin {

class Preferences;
class Random;

inline constexpr std::string_view kUniqueIdentifierKey = "unique_identifier";
inline constexpr std::string_view kLoggedTypeKey = "LoggedType";
inline constexpr std::string_view kGuestLoggedType = "Guest";

// The stored custom id; when there is none, or the stored one is not a 36-character UUID
// text, a new version-4 UUID from `systemRandom` is stored and returned.
std::string DeviceCustomId(Preferences& preferences, Random& systemRandom);

// "Guest" followed by six digits, each from 0 to 8.
std::string MakeGuestName(Random& random);

}  // namespace tavorin
