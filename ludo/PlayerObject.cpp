/*
 * Builds a seat whose kind is decided by its id alone: a bot gets its statistics drawn on the
 * spot, while another seat's record is asked for and may arrive after the seat is in use.
 */
#include "ludo/PlayerObject.h"

#include "platform/Random.h"

namespace tavorin {

MyPlayerData::UserData MakeBotStatistics(Random& random) {
    MyPlayerData::UserData data;
    data.emplace(MyPlayerData::GamesPlayedKey, std::to_string(random.Range(500, 999)));
    data.emplace(MyPlayerData::TwoPlayerWinsKey, std::to_string(random.Range(1, 249)));
    data.emplace(MyPlayerData::FourPlayerWinsKey, std::to_string(random.Range(1, 249)));
    // The draw is in hundreds: 12345 becomes the text "1234500".
    data.emplace(MyPlayerData::TotalEarningsKey, std::to_string(random.Range(10000, 49999) * 100));
    data.emplace(MyPlayerData::CoinsKey, std::to_string(random.Range(1, 9999) * 100));
    return data;
}

std::shared_ptr<PlayerObject> PlayerObject::Create(std::string name, std::string id, Picture avatar,
                                                   Random& random, PlayerDataSource* source) {
    // The constructor is private, out of reach of std::make_shared, hence the plain new.
    std::shared_ptr<PlayerObject> seat(new PlayerObject());
    seat->name = std::move(name);
    seat->id = std::move(id);
    seat->avatar = std::move(avatar);
    seat->isBot = IsBotId(seat->id);
    if (seat->isBot) {
        seat->data = MyPlayerData(MakeBotStatistics(random));
    } else if (source) {
        source->RequestPlayerData(seat);
    }
    return seat;
}

}  // namespace tavorin
