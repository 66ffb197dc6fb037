// The replay's printout: a move is shown once all its pawns have landed, and every extra
// roll a move earns is shown, the one for a pawn reaching home included, but none on the
// move that finishes its seat.
#include "harness/SimRunner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tavorin::sim {
namespace {

// Seat 0 is the local player at a two-seat table; the bot rolls ones and never leaves its base.
const std::string kHead = "seats 2\nme 0\nfirst 0\nbot-dice 1 1 1 1\nbot-delays 2 2 2 2\n";

std::string Replay(const std::string& text) {
    std::ostringstream out, err;
    EXPECT_EQ(RunReplayText(text, out, err), 0) << err.str();
    return out.str();
}

// The printout from the last occurrence of `from` up to the next "move " line.
std::string BlockOf(const std::string& printout, const std::string& from) {
    const auto start = printout.rfind(from);
    if (start == std::string::npos) return {};
    const auto end = printout.find("\nmove ", start + from.size());
    return printout.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

TEST(ReplayPrintout, AJointsSquareIsShownWithBothMembersOnIt) {
    // Pawns 0 and 1 meet on path index 3 and form a joint; a four then moves the joint two
    // squares, its main member first.
    const std::string printout = Replay("mode master\n" + kHead +
                                        "roll 6\npick 0\nroll 3\n"
                                        "roll 6\npick 1\nroll 3\npick 1\n"
                                        "roll 4\n");
    EXPECT_NE(printout.find("move 4: seat 0 pawn 1 by 3\n  seat 0: 3 3 -1 -1\n  seat 1: -1 -1 -1 -1\n"
                            "  squares: 3[0.0,0.1*]\n"),
              std::string::npos)
        << printout;
    EXPECT_EQ(BlockOf(printout, "move 5:"),
              "move 5: seat 0 pawn 0 by 2\n"
              "  seat 0: 5 5 -1 -1\n"
              "  seat 1: -1 -1 -1 -1\n"
              "  squares: 5[0.1*,0.0]\n"
              "turn seat 1\n"
              "roll seat 1: 1 (0 movable)\n"
              "turn seat 0\n"
              "result: script ended after 5 moves\n");
}

TEST(ReplayPrintout, ExtraRollsAreShownAfterHomeArrivalsButNotAfterTheFinishingMove) {
    struct Case {
        int lastRoll;  // the roll that takes the last pawn home
    };
    // Each pawn leaves its base with a six and goes up the path in fives, one turn each, to
    // 55 and home with a one; the last pawn goes home with `lastRoll`.
    for (const Case c : {Case{1}, Case{6}}) {
        SCOPED_TRACE(c.lastRoll);
        std::string script;
        for (int pawn = 0; pawn < 4; ++pawn) {
            script += "roll 6\n";
            if (pawn < 3) script += "pick " + std::to_string(pawn) + "\n";  // its base mates could leave too
            for (int k = 0; k < 11; ++k) script += "roll 5\n";              // 55
            const int last = pawn == 3 ? c.lastRoll : 1;
            if (last == 6) {
                script.erase(script.rfind("roll 5\n"));  // 50, then the six goes home
            }
            script += "roll " + std::to_string(last) + "\n";
        }
        const std::string printout = Replay("mode classic\n" + kHead + script);
        // Pawns 0 to 2 reach home with a one: each earns an extra roll, which brings the
        // next pawn out.
        for (int pawn = 0; pawn < 3; ++pawn) {
            const std::string home = "seat 0 pawn " + std::to_string(pawn) + " by 1\n";
            const std::string block = BlockOf(printout, home);
            ASSERT_NE(block, "") << printout;
            EXPECT_NE(block.find("\nextra roll seat 0\nroll seat 0: 6 ("), std::string::npos) << block;
            EXPECT_EQ(block.find("turn seat 1"), std::string::npos) << block;
        }
        // The last pawn home finishes the seat: no extra roll, even after a six, and the
        // match is over.
        const std::string finish = BlockOf(printout, "seat 0 pawn 3 by " + std::to_string(c.lastRoll) + "\n");
        ASSERT_NE(finish, "") << printout;
        EXPECT_NE(finish.find("  seat 0: 56 56 56 56\n"), std::string::npos) << finish;
        EXPECT_EQ(finish.find("extra roll"), std::string::npos) << finish;
        EXPECT_NE(finish.find("finished seat 0\nresult: placings 0 1\n"), std::string::npos) << finish;
    }
}

TEST(ReplayPrintout, ASixEarnsAnExtraRollAndAPlainMoveNone) {
    const std::string printout = Replay("mode classic\n" + kHead + "roll 6\npick 0\nroll 4\nroll 6\n");
    EXPECT_NE(BlockOf(printout, "move 1:").find("\nextra roll seat 0\n"), std::string::npos) << printout;
    const std::string plain = BlockOf(printout, "move 2:");
    EXPECT_EQ(plain.find("extra roll"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\nturn seat 1\n"), std::string::npos) << plain;
}

}  // namespace
}  // namespace tavorin::sim
