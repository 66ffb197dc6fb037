/*
 * Gives a device one lasting guest identity and a new guest a random name. A stored id is reused
 * only if it has the UUID shape; otherwise a new one is stored and saved before it is returned, so
 * the next call finds it.
 */
#include "accounts/GuestAccount.h"

#include "platform/Preferences.h"
#include "platform/Random.h"

#include <cctype>

namespace tavorin {
namespace {

bool IsUuidText(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Dashes sit at 8, 13, 18 and 23, which gives groups of 8-4-4-4-12; the version digit is
        // not looked at.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

std::string DeviceCustomId(Preferences& preferences, Random& systemRandom) {
    if (auto stored = preferences.GetString(kUniqueIdentifierKey); stored && IsUuidText(*stored)) return *stored;
    std::string id = MakeUuidV4(systemRandom);
    preferences.SetString(kUniqueIdentifierKey, id);
    preferences.Save();
    return id;
}

std::string MakeGuestName(Random& random) {
    std::string name = "Guest";
    for (int i = 0; i < 6; ++i) name += static_cast<char>('0' + random.Range(0, 8));
    return name;
}

}  // namespace tavorin
