#pragma once
// One seat of a match. A seat whose id contains "_BOT" is a bot with made-up statistics
// drawn on this client; any other seat's record is asked of the backend.

#include "platform/Picture.h"
#include "rules/BoardData.h"
#include "rules/MyPlayerData.h"

#include <memory>
#include <string>
#include <string_view>

namespace tavorin {

class PlayerObject;
class Random;

// Fetches a human seat's player record and stores it in the seat when it arrives (the
// lobby's profile reader). The seat may be gone by then: the reader keeps a weak reference.
class PlayerDataSource {
public:
    virtual ~PlayerDataSource() = default;
    virtual void RequestPlayerData(const std::shared_ptr<PlayerObject>& seat) = 0;
};

class PlayerObject {
public:
    static constexpr std::string_view kBotMarker = "_BOT";
    static bool IsBotId(std::string_view id) { return id.find(kBotMarker) != std::string_view::npos; }

    // Builds a seat: a bot gets made-up statistics from `random`; a human's record is
    // requested from `source` (when one is given) and stays empty until it arrives.
    static std::shared_ptr<PlayerObject> Create(std::string name, std::string id, Picture avatar,
                                                Random& random, PlayerDataSource* source);

    std::string id;
    std::string name;
    Picture avatar;
    bool isBot = false;
    MyPlayerData data;

    // The seat's screen position (0 the bottom), -1 until the seat is placed. Its pawns,
    // dice, home lock, panel and message bubble are the board's, the Ludo controller's and
    // the screen's at that position, looked up there: a seat holds no pointer into them, so
    // it may outlive the match screen. The seat's canEnterHome and finishedPawns live in
    // the board's state (SeatProgress), where the rules read and change them.
    int position = -1;

private:
    PlayerObject() = default;
};

// The made-up statistics of a bot, each a decimal text drawn uniformly.
MyPlayerData::UserData MakeBotStatistics(Random& random);

}  // namespace tavorin
