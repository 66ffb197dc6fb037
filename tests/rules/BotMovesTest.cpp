/*
 * Checks the text that carries a bot's dice and pauses, two comma-separated lists of equal length
 * joined by a semicolon. Generated texts are read back through the extractor, so both sides are
 * tested together, while handwritten texts pin down how dice are translated and what is refused.
 */
#include "rules/BotMoves.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

TEST(BotMoves, AGeneratedTextHoldsOneHundredDiceAndPausesInTheirRanges) {
    // A fixed seed makes the text the same on each run.
    SeededRandom random(4);
    const std::string text = GenerateBotMoves(random, 20.0f);
    const auto moves = ExtractBotMoves(text);
    ASSERT_TRUE(moves.has_value()) << text;
    EXPECT_EQ(moves->diceValues.size(), 100u);
    EXPECT_EQ(moves->delays.size(), 100u);
    for (const float delay : moves->delays) {
        EXPECT_GE(delay, 2.0f);
        EXPECT_LE(delay, 2.5f);
    }
    for (const int die : moves->diceValues) {
        // Reading raises the written values 2 to 5 by one, so a 2 can never come out.
        EXPECT_NE(die, 2);
        EXPECT_GE(die, 1);
        EXPECT_LE(die, 6);
    }
}

TEST(BotMoves, PausesFollowTheTurnTimeAndSwappedBounds) {
    SeededRandom random(5);
    // 40 s: between 4 and 5 s. 8 s: the lower bound 1.5 exceeds 1.0, so between 1.0 and 1.5.
    for (const auto& [turn, low, high] : {std::tuple{40.0f, 4.0f, 5.0f}, std::tuple{8.0f, 1.0f, 1.5f}}) {
        // At 8 s the bounds arrive in the wrong order, 1.5 and 1.0, and have to be exchanged
        // before a pause is drawn.
        const auto moves = ExtractBotMoves(GenerateBotMoves(random, turn));
        ASSERT_TRUE(moves.has_value());
        for (const float delay : moves->delays) {
            EXPECT_GE(delay, low) << turn;
            EXPECT_LE(delay, high) << turn;
        }
    }
}

TEST(BotMoves, DiceTextsTwoToFiveAreReadOneHigher) {
    const auto moves = ExtractBotMoves("1,2,3,4,5,6;2.134567,2.4,2.0021,2,2.5,2.25");
    ASSERT_TRUE(moves.has_value());
    // A written 5 and a written 6 both become 6, while 1 stays 1.
    EXPECT_EQ(moves->diceValues, (std::vector<int>{1, 3, 4, 5, 6, 6}));
    EXPECT_FLOAT_EQ(moves->delays[0], 2.134567f);
    EXPECT_FLOAT_EQ(moves->delays[2], 2.0021f);
}

TEST(BotMoves, MalformedTextsAreRefusedWhole) {
    const std::string tooLong(5000, '1');
    // The result is empty even when part of the text is valid; no shortened list comes back.
    const char* cases[] = {
        "",                 // nothing
        "1,2,3",            // no pauses
        "1,2;2.0,2.0;3",    // three parts
        "1,2;2.0",          // lists of different lengths
        "1,,2;2,2,2",       // an empty die
        "1,7;2,2",          // a die out of range
        "1,0;2,2",
        "1,x;2,2",
        "1,22;2,2",
        "1,2;2,-1",         // a negative pause
        "1,2;2,nan",
        "1,2;2,inf",
        "1,2;2,2.5s",
        " 1,2;2,2",
        "1,2;2,",
    };
    for (const char* text : cases) EXPECT_FALSE(ExtractBotMoves(text).has_value()) << '"' << text << '"';
    EXPECT_FALSE(ExtractBotMoves(tooLong + ";" + tooLong).has_value());
}

TEST(BotMoves, TheNameTableHasThirtyTwoNames) {
    EXPECT_EQ(BotNames().size(), 32u);
}

}  // namespace
}  // namespace tavorin
