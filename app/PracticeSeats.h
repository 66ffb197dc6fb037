#pragma once
// The client's practice table: the local player against three bot seats "_BOT0".."_BOT2"
// with names and pictures drawn from the client's Random, and bot lists made as a room
// would carry them, through the room's own text form. Should that text ever be refused,
// the lists stay empty and the bots pass their turns.

#include "config/GameTypes.h"
#include "match/PracticeGame.h"

namespace tavorin {

class Random;

inline constexpr int kPracticeBots = 3;

OfflineTable PracticeSeats(Random& random, MyGameMode mode);

}  // namespace tavorin
