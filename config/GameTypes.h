#pragma once
// The table the player chose: its type and its rule set.

namespace tavorin {

enum class MyGameType : int {
    TwoPlayer = 0,   // public table for two players
    FourPlayer = 1,  // public table for four players
    Private = 2,     // private room by code; starts with two players, no bots
    Practice = 3,    // practice table (its matchmaking name is spelled "Pratice")
};

enum class MyGameMode : int {
    Classic = 0,  // no home lock, no joints, a lone opponent pawn is captured
    Master = 1,   // home lock, joints, every opponent pawn on the landing square is captured
    Quick = 2,    // home lock, no joints, one pawn home finishes the player
};

const char* ToString(MyGameType type);
const char* ToString(MyGameMode mode);

}  // namespace tavorin
