#pragma once
// The read-only configuration record: timings, coin amounts, fees, prices, shared texts,
// in-match phrases and local preference keys, compiled in. What a deployment sets
// (service identifiers, hosts, the wallet connection, addresses, the hidden coin grant) is
// in DeploymentSettings, read once at start-up and never written afterwards.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

struct StaticStrings {
    // Timing and feature switches.
    static constexpr float WaitTimeUntilStartWithBots = 5.0f;
    static constexpr float photonDisconnectTimeout = 0.2f;
    static constexpr float photonDisconnectTimeoutLong = 300.0f;
    static constexpr bool isFourPlayerModeEnabled = true;
    static constexpr bool hideCoinsTabInShop = false;

    // Coin amounts, whole coins.
    static constexpr int MinimumCashoutCoins = 20;
    // What one coin cashed out is paid, in hundredths of a rupee: a coin is worth a rupee less
    // fifteen per cent.
    static constexpr int cashoutPaisePerCoin = 85;
    static constexpr int initCoinsCountGuest = 10;
    static constexpr int initCoinsCountFacebook = 0;
    static constexpr int CoinsForLinkToFacebook = 0;
    static constexpr int rewardForVideoAd = 0;
    static constexpr int rewardCoinsForFriendInvite = 0;
    static constexpr std::array<int, 6> bidValues{10, 20, 50, 100, 250, 500};
    static constexpr std::array<std::string_view, 6> bidValuesStrings{"10", "20", "50", "100", "250", "500"};
    static constexpr std::array<int, 6> chatPrices{1000, 5000, 10000, 50000, 100000, 250000};
    static constexpr std::array<int, 5> emojisPrices{1000, 5000, 10000, 50000, 100000};

    // Texts shown to users or sent to other apps.
    static constexpr std::string_view notificationTitle = "Tavorin";
    static constexpr std::string_view notificationMessage = "Get your FREE fortune spin!";
    static constexpr std::string_view SharePrivateLinkMessage = "Join me in Tavorin. My PRIVATE ROOM CODE is:";
    static constexpr std::string_view SharePrivateLinkMessage2 = "Download Tavorin from:";
    static constexpr std::string_view ShareScreenShotText =
        "I finished game in Tavorin. It's my score :-) Join me and download Tavorin:";
    static constexpr std::string_view waitingForOpponent = "Waiting for your opponent";

    // Local preference keys: 0 (or no entry) means on, 1 means switched off.
    static constexpr std::string_view SoundsKey = "EnableSounds";
    static constexpr std::string_view VibrationsKey = "EnableVibrations";
    static constexpr std::string_view NotificationsKey = "EnableNotifications";
    static constexpr std::string_view FriendsRequestesKey = "EnableFriendsRequestes";
    static constexpr std::string_view PrivateRoomKey = "EnablePrivateRoomRequestes";

    // In-match phrases every player can send, and the six packs sold in the shop.
    static constexpr std::array<std::string_view, 18> chatMessages{
        "Please don't kill", "Play Fast",    "I will eat you",  "You are good",  "Well played",
        "Today is your day", "Hehehe",       "Unlucky",         "Thanks",        "Yeah",
        "Remove Blockade",   "Good Game",    "Oops",            "Today is my day", "All the best",
        "Hi",                "Hello",        "Nice move"};
    static constexpr std::array<std::string_view, 6> chatNames{"Motivate", "Emoticons", "Cheers",
                                                               "Gags",     "Laughing",  "Talking"};
    static constexpr std::array<std::array<std::string_view, 6>, 6> chatMessagesExtended{{
        {"Never give up", "You can do it", "I know you have it in you!", "You play like a pro!",
         "You can win now!", "You're great!"},
        {":)", ":(", ":o", ";D", ":P", ":|"},
        {"Keep it going", "Go opponents!", "Fabulastic", "You're awesome", "Best shot ever",
         "That was amazing"},
        {"OMG", "LOL", "ROFL", "O'RLY?!", "CYA", "YOLO"},
        {"Hahaha!!!", "Ho ho ho!!!", "Mwhahahaa", "Jejeje", "Booooo!", "Muuuuuuuhhh!"},
        {"Yes", "No", "I don't know", "Maybe", "Definitely", "Of course"},
    }};

    // The hidden coin grant pays this many coins.
    static constexpr int addCoinsHackAmount = 1000000;
};

// The settings a deployment supplies. Every key can be set in the settings file or, taking
// precedence, in the environment as TAVORIN_<key>.
struct DeploymentSettings {
    std::string PlayFabTitleID = "TVRN";
    std::string PhotonAppID = "7a1c3e52-0b9d-4f6e-8a21-5d4c3b2a1f00";
    std::string PhotonChatID = "7a1c3e52-0b9d-4f6e-8a21-5d4c3b2a1f01";
    // Where the registration web service, the payment page and the policy pages are served.
    std::string webServiceHost = "http://127.0.0.1:0";
    std::string paymentHost = "http://127.0.0.1:0";
    // The wallet database connection, as key=value; pairs. Empty: an SQLite file in the
    // user's data folder.
    std::string connString;
    // The WebSocket address of tavorin-services ("ws://host:port" or "wss://host:port"), which
    // then provides the player data, the rooms and the wallet. Empty: the services run inside
    // the client, over the wallet of connString.
    std::string servicesAddress;
    std::string storeAddress = "https://tavorin.example/download";
    std::string webAddress = "https://tavorin.example";
    // The display name that grants coins instead of renaming the player. Secret-like: empty
    // by default, and empty turns the grant off.
    std::string addCoinsHackString;
    // The secret shared with the payment provider, which signs its payment callbacks with it.
    // Secret-like: empty by default; empty means no provider (the services' stand-in page).
    std::string paymentProviderSecret;

    // The setting names, in the order the help text lists them.
    static const std::array<std::string_view, 11>& Keys();
    // Whether the value of `key` must never be logged or shown.
    static bool IsSecret(std::string_view key);

    // Sets `key`; false when there is no such setting.
    bool Set(std::string_view key, std::string value);
    std::optional<std::string> Get(std::string_view key) const;

    // Whether `name` triggers the hidden coin grant: only with a configured value, compared
    // exactly (ordinal, case-sensitive).
    bool IsCoinGrantName(std::string_view name) const;

    // The private room invitation and the end-of-match share texts.
    std::string PrivateRoomShareText(std::string_view roomCode) const;
    std::string ScreenShotShareText() const;
};

}  // namespace tavorin
