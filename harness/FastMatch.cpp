#include "harness/FastMatch.h"

#include <utility>

namespace tavorin::sim {

FastMatch::FastMatch(const TableSetup& setup)
    : setup_(setup), rules_(rules::RuleSet::ForMode(setup.mode)) {
    for (int seat = 0; seat < setup.seats; ++seat) {
        const int position = PositionOfSeat(seat, setup.seats, 0);
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            const board::PawnId id = board::MakePawnId(position, i);
            seatPawns_[seat][i] = id;
            state_.pawns[id].seat = static_cast<std::int8_t>(seat);
        }
    }
}

MatchRecord FastMatch::Play() {
    if (setup_.botDelays.empty() || setup_.botDiceValues.empty()) {
        record_.error = "no bot lists";
        return record_;
    }
    current_ = setup_.firstSeat % setup_.seats;
    listIndex_ = rules::BotListIndex(0, setup_.botDelays.size());
    record_.placings.reserve(board::kPositions);
    for (int seat = 0; seat < setup_.seats; ++seat) basePawns_[seat] = board::kPawnsPerSeat;
    botDice_ = rules::BotDiceValues(setup_.botDiceValues, setup_.botDelays.size());
    while (!ended_) {
        // The match controller looks at the board as each turn is about to start.
        if (BoardDead()) {
            RecordDeadBoard(record_, finished_, state_, setup_.seats);
            break;
        }
        if (++record_.turns > setup_.turnCap) {
            record_.turnCapReached = true;
            break;
        }
        PlayTurn();
        if (ended_) break;
        if (setup_.checkInvariants) {
            if (std::string problem = CheckBoard(state_); !problem.empty()) {
                record_.error = "turn hand-over: " + problem;
                break;
            }
            if (std::string problem = CheckBasePawns(); !problem.empty()) {
                record_.error = "turn hand-over: " + problem;
                break;
            }
        }
        current_ = NextSeat(current_, setup_.seats, finished_);
    }
    return std::move(record_);  // played once: the record leaves with the result
}

bool FastMatch::BoardDead() const {
    // A pawn in its base leaves on a 6, and without the home lock and joints a pawn on the
    // board can always move by one: with a bot list that shows both (every real one does),
    // the full test is needed only past both.
    const bool sixAndOne = (botDice_ & 0x42u) == 0x42u;
    if (sixAndOne && !(rules_.homeLock || rules_.joints)) return false;
    rules::SeatsPlaying playing{};
    rules::SeatDice dice{};
    for (int seat = 0; seat < setup_.seats; ++seat) {
        if (finished_[seat]) continue;
        if (sixAndOne && basePawns_[seat] > 0) return false;
        playing[seat] = true;
        dice[seat] = botDice_;
    }
    return rules::BoardIsDead(state_, rules_, playing, dice);
}

std::string FastMatch::CheckBasePawns() const {
    std::array<int, board::kPositions> onBoard{};
    for (const PawnState& pawn : state_.pawns) {
        if (pawn.seat >= 0 && pawn.position < 0) ++onBoard[pawn.seat];
    }
    for (int seat = 0; seat < board::kPositions; ++seat) {
        if (onBoard[seat] != basePawns_[seat]) {
            return "seat " + std::to_string(seat) + " has " + std::to_string(onBoard[seat]) + " pawns in its base, " +
                   std::to_string(basePawns_[seat]) + " counted";
        }
    }
    return {};
}

void FastMatch::Arrive(board::PawnId pawn, bool& rollAgain, bool& finishedNow) {
    const rules::ArrivalOutcome out = rules::ResolveArrival(state_, rules_, pawn, turn_);
    if (!out.handled) return;
    if (out.captureCount > 0) {
        record_.captures += out.captureCount;
        for (int c = 0; c < out.captureCount; ++c) ++basePawns_[state_.pawns[out.captured[c]].seat];
    }
    if (out.formedJointWith >= 0) ++record_.jointsFormed;
    switch (rules::FollowUpAfterArrival(state_, rules_, out, current_, true, true, turn_)) {
        case rules::FollowUp::SeatFinished: finishedNow = true; break;
        case rules::FollowUp::RollAgain: rollAgain = true; break;
        case rules::FollowUp::FinishTurn: rollAgain = false; break;
        case rules::FollowUp::Wait: break;
    }
}

void FastMatch::PlayTurn() {
    const std::size_t n = setup_.botDelays.size();
    const auto& values = setup_.botDiceValues;
    const bool sameLength = values.size() == n;  // the read position is then in range as it is
    turn_.SixStepsCount = 0;
    for (;;) {
        listIndex_ = rules::NextBotListIndex(listIndex_, n);  // the pause before the roll
        const int value = values[sameLength ? listIndex_ : listIndex_ % values.size()];
        turn_.nextShotPossible = false;
        const rules::RollVerdict verdict = rules::ApplyRoll(turn_, value);
        ++record_.rolls;
        record_.Mix(static_cast<std::uint64_t>(current_ * 16 + value));
        if (verdict == rules::RollVerdict::ThirdSix) return;

        const rules::BotMove decision = rules::DecideBotMove(state_, rules_, seatPawns_[current_], turn_.steps);
        if (decision.movableCount == 0) return;
        const board::PawnId pawn = decision.pawn;
        // The pause before a chosen move.
        listIndex_ = decision.chosen ? rules::NextBotListIndex(listIndex_, n) : listIndex_;

        // Every seat is a bot's: this client counts each home arrival and decides the turn.
        bool rollAgain = false;
        bool finishedNow = false;
        const PawnState& moving = state_.pawns[pawn];
        if (moving.partner < 0) {
            // A single pawn (every move of Classic and Quick): one start, one arrival.
            ++record_.moves;
            record_.Mix(static_cast<std::uint64_t>(0x100 + current_ * 64 + board::IndexOf(pawn) * 8 + turn_.steps));
            basePawns_[current_] -= moving.position < 0;
            rules::BeginMove(state_, pawn, turn_.steps);  // from the base: to the start square
            Arrive(pawn, rollAgain, finishedNow);
        } else {
            // A joint, as the pawn controller moves it: half the value, its main member first.
            const std::array<board::PawnId, 2> order = rules::MoveOrder(state_, pawn);
            turn_.steps /= 2;
            ++record_.moves;
            record_.Mix(static_cast<std::uint64_t>(0x100 + current_ * 64 + board::IndexOf(pawn) * 8 + turn_.steps));
            for (const board::PawnId member : order) rules::BeginMove(state_, member, turn_.steps);
            for (const board::PawnId member : order) Arrive(member, rollAgain, finishedNow);
        }
        if (finishedNow) {
            if (RecordFinish(record_, finished_, current_, setup_.seats)) {
                if (setup_.checkInvariants) {
                    if (std::string problem = CheckBoard(state_); !problem.empty()) record_.error = "match end: " + problem;
                }
                ended_ = true;
            }
            return;
        }
        if (!rollAgain) return;
        if (setup_.checkInvariants) {
            if (std::string problem = CheckBoard(state_); !problem.empty()) {
                record_.error = "roll: " + problem;
                ended_ = true;
                return;
            }
        }
    }
}

}  // namespace tavorin::sim
