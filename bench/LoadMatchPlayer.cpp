/*
 * Plays one seat of a match and checks the other seats' events on a board of its own. Act hands
 * out the own seat's next event and Receive tests incoming ones, and rolls, moves and hand-overs
 * from either side go through ApplyRoll, ApplyMove and ApplyHandOver. Those steps move await_
 * between Roll, Move and HandOver, and BeginTurn sets it back to Roll for the next seat. Begin
 * must succeed first; once the phase is Over, only FinishedGame announcements still pass.
 */
#include "bench/LoadMatchPlayer.h"

#include "rules/GameEvents.h"
#include "rules/MatchEnd.h"
#include "rules/MatchEvents.h"
#include "rules/MovePlay.h"

#include <algorithm>

namespace tavorin::bench {

namespace {

constexpr std::uint8_t kDiceRoll = static_cast<std::uint8_t>(EnumGame::DiceRoll);
constexpr std::uint8_t kPawnMove = static_cast<std::uint8_t>(EnumGame::PawnMove);
constexpr std::uint8_t kRollDice = static_cast<std::uint8_t>(EnumGame::RollDice);

// Seat s sits s positions from seat 0; with two seats the second sits opposite.
int PositionOfSeat(int seat, int seats) { return seats == 2 ? seat * 2 : seat; }

}  // namespace

// The seed matters only with DiceSource::Roller, where Act draws the values itself.
LoadMatchPlayer::LoadMatchPlayer(MyGameMode mode, DiceSource dice, std::uint32_t seed)
    : rules_(rules::RuleSet::ForMode(mode)), dice_(dice), random_(seed) {}

bool LoadMatchPlayer::Begin(std::vector<std::string> ids, const std::string& ownId, int firstSeat) {
    // Sorting gives every client the same seat numbers whatever order the ids came in. Duplicates
    // go before the count is checked, so "b", "a", "b" seats two players, with "a" in seat 0.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const int n = static_cast<int>(ids.size());
    const auto own = std::find(ids.begin(), ids.end(), ownId);
    // Every check comes before the first member is written, so a refused Begin leaves an earlier
    // match intact.
    if (n < 2 || n > board::kPositions || own == ids.end() || firstSeat < 0) return false;
    ownId_ = ownId;
    own_ = static_cast<int>(own - ids.begin());
    state_ = BoardState{};
    turn_ = rules::TurnState{};
    seats_.clear();
    for (int s = 0; s < n; ++s) {
        Seat seat;
        seat.id = ids[static_cast<std::size_t>(s)];
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            // With two seats, seat 1 gets the pawns of position 2; with three or four, seat and
            // position are the same number.
            seat.pawns[static_cast<std::size_t>(i)] = board::MakePawnId(PositionOfSeat(s, n), i);
            state_.pawns[seat.pawns[static_cast<std::size_t>(i)]].seat = static_cast<std::int8_t>(s);
        }
        seats_.push_back(std::move(seat));
    }
    // With three seats, a firstSeat of 5 starts seat 2.
    current_ = firstSeat % n;
    turnsStarted_ = 0;
    deadBoard_ = false;
    rollAsked_ = false;
    // Set before BeginTurn, which may change the phase to Over on a dead board.
    phase_ = Phase::Playing;
    BeginTurn();
    return true;
}

bool LoadMatchPlayer::Due() const {
    if (phase_ == Phase::Waiting) return false;
    const Seat& own = seats_[static_cast<std::size_t>(own_)];
    // Tested before the phase, because the own finish can end the match and must still be
    // announced.
    if (own.finishedHome && !own.announced) return true;
    return phase_ == Phase::Playing && current_ == own_ && !rollAsked_;
}

std::optional<LoadMatchPlayer::Event> LoadMatchPlayer::Act() {
    if (!Due()) return std::nullopt;
    Seat& own = seats_[static_cast<std::size_t>(own_)];
    // A finish is announced before the turn is handed on.
    if (own.finishedHome && !own.announced) {
        own.announced = true;
        return Event{Code(EnumPhoton::FinishedGame), EncodeFinishedGame(ownId_)};
    }
    switch (await_) {
        case Await::Roll: {
            if (dice_ == DiceSource::Services) {
                // await_ stays at Roll so that Receive accepts the answering DiceRoll; the flag
                // keeps Due false meanwhile, so the question is asked once.
                rollAsked_ = true;
                return Event{kRollDice, EncodeRollDice({own_})};
            }
            const int value = std::uniform_int_distribution<int>(1, 6)(random_);
            ApplyRoll(value);
            return Event{kDiceRoll, EncodeDiceRoll({value, own_})};
        }
        case Await::Move: {
            // Board, pawns and steps are unchanged since ApplyRoll searched them, so this search
            // finds the same pawns.
            const rules::MovablePawns movable = rules::FindMovable(state_, rules_, own.pawns, turn_.steps);
            const board::PawnId pawn = movable.pawns[0];  // ApplyRoll awaits a move only when there is one
            const int steps = rolled_;
            Event event{kPawnMove, EncodePawnMove({board::IndexOf(pawn), own_, steps})};
            ApplyMove(pawn, steps);
            return event;
        }
        case Await::HandOver: break;
    }
    // This moves current_ on to the next seat, which is why the event below names own_.
    ApplyHandOver();
    return Event{Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(own_)};
}

bool LoadMatchPlayer::Receive(std::uint8_t code, const RoomProperty& content, const std::string& senderId) {
    if (phase_ == Phase::Waiting) return Refuse("an event before the match began");
    const std::string* text = std::get_if<std::string>(&content);
    // False throughout the own turn and for events from the services, whose sender id is empty.
    const bool fromCurrent =
        current_ != own_ && !senderId.empty() && senderId == seats_[static_cast<std::size_t>(current_)].id;
    if (code == kDiceRoll) {
        // Content that is not a string decodes to nothing and is refused with the rest.
        const auto roll = text ? DecodeDiceRoll(*text) : std::nullopt;
        if (!roll || phase_ != Phase::Playing || roll->seat != current_ || await_ != Await::Roll)
            return Refuse("a DiceRoll that is not due");
        if (dice_ == DiceSource::Services) {
            if (!senderId.empty()) return Refuse("a member's DiceRoll in a room the services draw for");
            if (current_ == own_ && !rollAsked_) return Refuse("a DiceRoll this client did not ask for");
            rollAsked_ = false;
        } else if (!fromCurrent) {
            return Refuse("a DiceRoll not from the current seat's player");
        }
        ApplyRoll(roll->value);
        return true;
    }
    if (code == kPawnMove) {
        const auto move = text ? DecodePawnMove(*text) : std::nullopt;
        if (!move || phase_ != Phase::Playing || move->seat != current_ || !fromCurrent)
            return Refuse("a PawnMove not from the current seat's player");
        // The steps must repeat the accepted roll: after a 4, a PawnMove of 3 is refused.
        if (await_ != Await::Move || move->steps != rolled_) return Refuse("a PawnMove that is not due");
        const board::PawnId pawn = seats_[static_cast<std::size_t>(current_)].pawns[static_cast<std::size_t>(move->index)];
        if (!rules::CanMove(state_, rules_, pawn, move->steps)) return Refuse("a PawnMove the rules do not allow");
        ApplyMove(pawn, move->steps);
        return true;
    }
    if (code == Code(EnumPhoton::NextPlayerTurn)) {
        const auto seat = DecodeNextPlayerTurn(content, static_cast<int>(seats_.size()));
        if (!seat || phase_ != Phase::Playing || *seat != current_ || !fromCurrent)
            return Refuse("a NextPlayerTurn not from the current seat's player");
        if (await_ != Await::HandOver) return Refuse("a NextPlayerTurn before the turn was over");
        ApplyHandOver();
        return true;
    }
    // The phase is not tested here, since the finish that ends the match is announced after the
    // board is already Over.
    if (code == Code(EnumPhoton::FinishedGame)) {
        const auto id = DecodeFinishedGame(content);
        const int seat = id ? SeatOf(*id) : -1;
        if (seat < 0 || seat == own_ || *id != senderId) return Refuse("a FinishedGame not from its own player");
        Seat& finished = seats_[static_cast<std::size_t>(seat)];
        // Only a seat taken home by its own move has finishedHome, so a seat placed by a dead
        // board, or a second announcement, is refused.
        if (!finished.finishedHome || finished.announced) return Refuse("a FinishedGame the board does not give");
        finished.announced = true;
        return true;
    }
    return Refuse("an event code the match does not send");
}

bool LoadMatchPlayer::Done() const {
    // Seats placed without finishing home owe no announcement and do not hold the room open.
    return phase_ == Phase::Over &&
           std::all_of(seats_.begin(), seats_.end(), [](const Seat& s) { return !s.finishedHome || s.announced; });
}

bool LoadMatchPlayer::Refuse(std::string why) {
    problem_ = std::move(why);
    return false;
}

void LoadMatchPlayer::BeginTurn() {
    rules::SeatsPlaying playing{};
    for (std::size_t s = 0; s < seats_.size(); ++s) playing[s] = seats_[s].playing;
    // Checked before the turn is counted, so a turn that opens on a dead board is not in
    // turnsStarted_.
    if (rules::BoardIsDead(state_, rules_, playing)) {
        deadBoard_ = true;
        const rules::Standing standing = rules::DeadBoardStanding(state_, playing);
        for (int i = 0; i < standing.count; ++i) Place(standing.seats[static_cast<std::size_t>(i)]);
        phase_ = Phase::Over;
        return;
    }
    ++turnsStarted_;
    turn_.SixStepsCount = 0;
    await_ = Await::Roll;
    rolled_ = 0;
}

void LoadMatchPlayer::ApplyRoll(int value) {
    turn_.nextShotPossible = false;
    rolled_ = value;
    if (rules::ApplyRoll(turn_, value) == rules::RollVerdict::ThirdSix) {
        await_ = Await::HandOver;
        return;
    }
    const rules::MovablePawns movable =
        rules::FindMovable(state_, rules_, seats_[static_cast<std::size_t>(current_)].pawns, turn_.steps);
    // Without a movable pawn the turn goes straight to the hand-over, and no PawnMove is expected.
    await_ = movable.count == 0 ? Await::HandOver : Await::Move;
}

void LoadMatchPlayer::ApplyMove(board::PawnId pawn, int steps) {
    turn_.steps = steps;
    switch (rules::PlayMove(state_, rules_, turn_, pawn, current_)) {
        case rules::FollowUp::SeatFinished:
            // Place must come before CheckEnd, which counts the seats still playing.
            Place(current_);
            seats_[static_cast<std::size_t>(current_)].finishedHome = true;
            await_ = Await::HandOver;
            CheckEnd();
            break;
        // The same turn goes on without BeginTurn, so SixStepsCount is not reset here and the turn
        // is not counted again.
        case rules::FollowUp::RollAgain: await_ = Await::Roll; break;
        default: await_ = Await::HandOver; break;
    }
}

void LoadMatchPlayer::ApplyHandOver() {
    current_ = NextPlaying();
    BeginTurn();
}

void LoadMatchPlayer::Place(int seat) {
    Seat& placed = seats_[static_cast<std::size_t>(seat)];
    // A dead board's standing may name seats that were placed earlier; they are left alone.
    if (placed.placed) return;
    placed.placed = true;
    placed.playing = false;
}

bool LoadMatchPlayer::CheckEnd() {
    int playing = 0;
    int last = -1;
    for (int s = 0; s < static_cast<int>(seats_.size()); ++s) {
        if (seats_[static_cast<std::size_t>(s)].playing) {
            ++playing;
            last = s;
        }
    }
    if (playing > 1) return false;
    // The last seat left is placed without finishedHome, so Done expects no FinishedGame from it.
    if (last >= 0) Place(last);
    phase_ = Phase::Over;
    return true;
}

int LoadMatchPlayer::NextPlaying() const {
    const int n = static_cast<int>(seats_.size());
    // The search wraps and tries the current seat last: from seat 3 of four it looks at 0, 1, 2,
    // then 3.
    for (int k = 1; k <= n; ++k) {
        const int seat = (current_ + k) % n;
        if (seats_[static_cast<std::size_t>(seat)].playing) return seat;
    }
    return current_;
}

int LoadMatchPlayer::SeatOf(const std::string& id) const {
    for (int s = 0; s < static_cast<int>(seats_.size()); ++s) {
        if (seats_[static_cast<std::size_t>(s)].id == id) return s;
    }
    return -1;
}

}  // namespace tavorin::bench
