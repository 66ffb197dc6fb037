/*
 * Plays each refereed match on a board of its own and judges the clients' events against it.
 * OnCreating() marks a room and gives a public one its bot moves and first seat, OnRoomCreated()
 * reads them into a Table, and a start notice reaching Judge() fills the seats through Start(). A
 * human turn then goes from BeginTurn() through JudgeRoll(), JudgeMove() and JudgeHandOver(), with
 * table.await naming the step that is due; bot turns are played inside BeginTurn(). Each place is
 * passed to results_ as soon as it is decided, and the phase goes from Gathering to Playing to
 * Over.
 */
#include "services/MatchReferee.h"

#include "config/GameTypes.h"
#include "rules/BoardDigest.h"
#include "rules/BoardTransfer.h"
#include "rules/GameEvents.h"
#include "rules/MatchEnd.h"
#include "rules/MatchEvents.h"
#include "rules/MovePlay.h"
#include "services/TableProperties.h"

#include <algorithm>

namespace tavorin {

namespace {

// Null both when the property is absent and when it holds something other than text.
const std::string* TextOf(const RoomProperties& properties, const std::string& key) {
    const auto it = properties.find(key);
    return it == properties.end() ? nullptr : std::get_if<std::string>(&it->second);
}

// Seat s sits s positions from seat 0; with two seats the second sits opposite, as on
// every client.
int PositionOfSeat(int seat, int seats) { return seats == 2 ? seat * 2 : seat; }

}  // namespace

MatchReferee::MatchReferee(Random& dice, Log* log) : dice_(dice), log_(log) {}

void MatchReferee::Write(const std::string& line) {
    if (log_) log_->Write(line);
}

MatchReferee::Table* MatchReferee::Find(const std::string& gameVersion, const std::string& room) {
    const auto it = tables_.find(RoomKeyView{gameVersion, room});
    return it == tables_.end() ? nullptr : &it->second;
}

MatchReferee::Judgement MatchReferee::Refuse(std::string why) { return {Verdict::Refuse, std::move(why)}; }

// The handlers of Judge() refuse through this one, so that counts_.refused covers their refusals;
// Refuse() alone counts nothing.
MatchReferee::Judgement MatchReferee::Refused(std::string why) {
    ++counts_.refused;
    return Refuse(std::move(why));
}

// --- rooms and members -------------------------------------------------------------------

void MatchReferee::OnCreating(const std::string&, const std::string&, RoomOptions& options) {
    RoomProperties& properties = options.customProperties;
    const auto table = ReadTableProperties(properties);
    // A room that fails here stays unmarked, so OnRoomCreated() keeps no table for it and Judge()
    // returns before looking at its events.
    if (!table || !table->mode || options.maxPlayers < 1 || options.maxPlayers > board::kPositions) {
        // Only the referee marks a room it keeps.
        properties.erase(kRefereedRoom);
        return;
    }
    properties[kRefereedRoom] = std::int32_t{1};
    if (table->isPublic) {
        // Both values replace whatever the room's creator put under these names, so the bots'
        // moves and the first seat are drawn here.
        properties["bt"] = GenerateBotMoves(dice_, kTurnSeconds);
        // Seats count from 0, so a table for four draws from 0 to 3. Start() fits the number to
        // the seats that are really filled.
        properties["fp"] = static_cast<std::int32_t>(dice_.Range(0, options.maxPlayers - 1));
    }
}

void MatchReferee::OnRoomCreated(const std::string& gameVersion, const std::string& room, const RoomOptions& options) {
    const RoomKey key{gameVersion, room};
    tables_.erase(key);  // a name made again: that room is gone
    // Checked after the old table is erased, so an unmarked room that reuses a name does not
    // inherit the match played under it.
    if (options.customProperties.find(kRefereedRoom) == options.customProperties.end()) return;
    const auto kind = ReadTableProperties(options.customProperties);
    if (!kind || !kind->mode) return;
    Table table;
    table.key = key;
    table.rules = rules::RuleSet::ForMode(*kind->mode);
    table.isPublic = kind->isPublic;
    table.maxPlayers = options.maxPlayers;
    if (kind->isPublic) {
        const std::string* bt = TextOf(options.customProperties, "bt");
        auto bots = bt ? ExtractBotMoves(*bt) : std::nullopt;
        const auto fp = options.customProperties.find("fp");
        const auto* first = fp == options.customProperties.end() ? nullptr : std::get_if<std::int32_t>(&fp->second);
        if (!bots || !first) return;  // not what OnCreating wrote
        table.bots = std::move(*bots);
        table.firstSeat = *first;
    }
    tables_.emplace(key, std::move(table));
}

void MatchReferee::OnMemberEntered(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) {
    if (Table* table = Find(gameVersion, room)) table->members.push_back(player);
}

void MatchReferee::OnMemberLeft(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) {
    Table* table = Find(gameVersion, room);
    if (!table) return;
    std::erase_if(table->members, [&player](const RoomPlayer& m) { return m.actorNumber == player.actorNumber; });
    // Before the start, leaving the member list is enough, because Start() builds the seats from
    // that list. After the end, the places no longer change.
    if (table->phase != Phase::Playing) return;
    const bool stillThere = std::any_of(table->members.begin(), table->members.end(),
                                        [&player](const RoomPlayer& m) { return m.userId == player.userId; });
    const int seat = SeatOf(*table, player.userId);
    // A player with another session still in the room keeps the seat; only when the last one
    // leaves is the seat given up.
    if (seat >= 0 && !stillThere) Depart(*table, seat);
}

void MatchReferee::OnRoomRemoved(const std::string& gameVersion, const std::string& room) {
    tables_.erase(RoomKey{gameVersion, room});
}

// --- the match ---------------------------------------------------------------------------

int MatchReferee::SeatOf(const Table& table, const std::string& playerId) const {
    if (playerId.empty()) return -1;
    for (int s = 0; s < static_cast<int>(table.seats.size()); ++s) {
        // Bot seats are skipped, so a user whose id equals a bot's name does not get that bot's
        // seat.
        if (!table.seats[s].bot && table.seats[s].id == playerId) return s;
    }
    return -1;
}

bool MatchReferee::FromCurrent(const Table& table, const RoomPlayer& sender) const {
    if (table.phase != Phase::Playing) return false;
    const Seat& seat = table.seats[table.current];
    // Seats are compared by user id, so any session of the player may act for the seat. A seat
    // that has finished fails here, which is why JudgeHandOver() makes its own check.
    return !seat.bot && seat.playing && seat.id == sender.userId;
}

void MatchReferee::Start(Table& table) {
    std::vector<std::string> ids;
    for (const RoomPlayer& member : table.members) {
        // A player in the room with two sessions gets one seat, and a member without a user id
        // gets none.
        if (!member.userId.empty() && std::find(ids.begin(), ids.end(), member.userId) == ids.end()) {
            ids.push_back(member.userId);
        }
    }
    const int humans = static_cast<int>(ids.size());
    // Every client fills the opponent slots its own player does not take: with the
    // members in the first slots, the bots take the rest, named by their slot.
    if (table.isPublic && table.botsCalled) {
        // With four places and two humans the slots run from 1 to 2, giving _BOT1 and _BOT2; with
        // one human they run from 0 to 2. Either way four seats are filled.
        for (int slot = std::max(0, humans - 1); slot <= table.maxPlayers - 2; ++slot) ids.push_back("_BOT" + std::to_string(slot));
    }
    // Seat numbers follow the sorted ids, not the order of entry. The comparison is by character
    // code, so a bot's underscore sorts after digits and capitals but before small letters, and
    // bots can sit between humans.
    std::sort(ids.begin(), ids.end());
    const int n = std::min<int>(static_cast<int>(ids.size()), board::kPositions);
    table.seats.clear();
    for (int s = 0; s < n; ++s) {
        Seat seat;
        seat.id = ids[s];
        seat.bot = seat.id.find("_BOT") != std::string::npos;
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            // Four seats take positions 0 to 3, while two seats take 0 and 2. The pawn ids carry
            // the position, so the seat number is stored with each pawn as well.
            seat.pawns[i] = board::MakePawnId(PositionOfSeat(s, n), i);
            table.state.pawns[seat.pawns[i]].seat = static_cast<std::int8_t>(s);
        }
        table.seats.push_back(std::move(seat));
    }
    table.phase = Phase::Playing;
    table.listIndex = rules::BotListIndex(0, table.bots.delays.size());
    // The first seat was drawn for a full table, so it is wrapped to the seats filled: 3 with only
    // two seats becomes 1. The test for 0 avoids dividing by zero.
    table.current = n > 0 ? table.firstSeat % n : 0;
    Write("Referee: room " + table.key.second + " starts with " + std::to_string(n) + " seats");
    // With a single seat there is nobody to play against: CheckEnd() places it first and closes
    // the match before any turn begins.
    if (CheckEnd(table)) return;
    BeginTurn(table);
}

void MatchReferee::BeginTurn(Table& table) {
    // Runs the bots' turns one after another within a single call, and returns only when a human's
    // roll is due or the match is over.
    while (table.phase == Phase::Playing) {
        rules::SeatsPlaying playing{};
        rules::SeatDice dice{};
        // Bots throw only the values in the room's list, so a board can be dead for a bot where a
        // human, who may throw any value, could still move.
        const unsigned botDice = rules::BotDiceValues(table.bots.diceValues, table.bots.delays.size());
        for (std::size_t s = 0; s < table.seats.size(); ++s) {
            playing[s] = table.seats[s].playing;
            dice[s] = table.seats[s].bot ? botDice : rules::kEveryValue;
        }
        if (rules::BoardIsDead(table.state, table.rules, playing, dice)) {
            table.deadBoard = true;
            Write("Referee: room " + table.key.second + ": no pawn can move any more; the match ends");
            const rules::Standing standing = rules::DeadBoardStanding(table.state, playing);
            // Placed in the order of the standing, since Place() numbers each seat by how many
            // were placed before it. The phase is then set directly, without CheckEnd().
            for (int i = 0; i < standing.count; ++i) Place(table, standing.seats[i]);
            table.phase = Phase::Over;
            return;
        }
        ++table.turnsStarted;
        table.turn.SixStepsCount = 0;
        const int seats = static_cast<int>(table.seats.size());
        // The board is kept as it stands before the turn's first roll, under the turn's number.
        // JudgeDigest() compares the clients' boards with these copies; bot turns are counted and
        // kept too.
        table.kept.push_back({table.turnsStarted, SharedBoardDigest(table.state, seats), table.state});
        // Each entry holds a whole board, so the oldest is dropped to keep a long match from
        // growing without limit.
        if (table.kept.size() > kKeptTurns) table.kept.pop_front();
        if (!table.seats[table.current].bot) {
            table.await = Await::Roll;
            // Cleared so that no value from an earlier turn is left for JudgeMove() to compare
            // with.
            table.rolled = 0;
            return;
        }
        // True means that the bot brought its last pawn home, so it is placed before the turn
        // passes on.
        if (PlayBotTurn(table)) {
            Place(table, table.current);
            if (CheckEnd(table)) return;
        }
        table.current = NextPlaying(table);
    }
}

int MatchReferee::NextPlaying(const Table& table) const {
    const int n = static_cast<int>(table.seats.size());
    // With four seats and seat 2 current, the order tried is 3, 0, 1, 2. The current seat comes
    // last, so it gets the next turn only when no other seat is playing.
    for (int k = 1; k <= n; ++k) {
        const int seat = (table.current + k) % n;
        if (table.seats[seat].playing) return seat;
    }
    return table.current;
}

void MatchReferee::NextTurn(Table& table) {
    table.current = NextPlaying(table);
    BeginTurn(table);
}

bool MatchReferee::PlayBotTurn(Table& table) {
    return rules::PlayBotTurn(table.state, table.rules, table.turn, table.seats[table.current].pawns, table.current,
                              table.bots.diceValues, table.bots.delays.size(), table.listIndex);
}

rules::FollowUp MatchReferee::PlayMove(Table& table, board::PawnId pawn) {
    // The services count every seat's home arrivals and decide every turn.
    return rules::PlayMove(table.state, table.rules, table.turn, pawn, table.current);
}

void MatchReferee::Place(Table& table, int seat) {
    Seat& placed = table.seats[seat];
    // A seat keeps the first place it was given, and results_ hears of it once.
    if (placed.placed) return;
    placed.placed = true;
    placed.playing = false;
    table.placings.push_back(seat);
    // The seat is already in placings here, so the size is its place: 1 for the first. Bots are
    // reported too, under their bot names.
    if (results_) results_->OnPlaced(table.key.first, table.key.second, placed.id, static_cast<int>(table.placings.size()));
}

bool MatchReferee::CheckEnd(Table& table) {
    int playing = 0;
    int last = -1;
    for (int s = 0; s < static_cast<int>(table.seats.size()); ++s) {
        if (table.seats[s].playing) {
            ++playing;
            last = s;
        }
    }
    // The match ends when at most one seat is left playing, and that seat takes the next place. If
    // one of two players leaves, the other is placed first; the one who left gets no place.
    if (playing > 1) return false;
    if (last >= 0) Place(table, last);
    table.phase = Phase::Over;
    return true;
}

void MatchReferee::Depart(Table& table, int seat) {
    Seat& gone = table.seats[seat];
    if (!gone.playing) return;  // finished before it left: its place stands
    // Cleared before CheckEnd() and NextTurn(), which would otherwise still count this seat or
    // give it the turn.
    gone.playing = false;
    Write("Referee: room " + table.key.second + ": seat " + std::to_string(seat) + " left");
    // Every pawn off its square first: sending one home takes its joint partner along.
    for (const board::PawnId pawn : gone.pawns) {
        const board::SquareId square = table.state.SquareOf(pawn);
        if (square >= 0) table.state.squares[square].Remove(pawn);
    }
    for (const board::PawnId pawn : gone.pawns) {
        // The position is read again for each pawn, so one that has already gone home is not sent
        // a second time.
        if (table.state.pawns[pawn].position >= 0) rules::SendHome(table.state, pawn);
    }
    if (CheckEnd(table)) return;
    // Without this the table would wait for a roll or hand-over from a player who is gone. When
    // another seat is current, its turn goes on undisturbed.
    if (seat == table.current) NextTurn(table);
}

// --- events ------------------------------------------------------------------------------

MatchReferee::Judgement MatchReferee::Judge(const std::string& gameVersion, const std::string& room,
                                            const RoomPlayer& sender, std::uint8_t code, const RoomProperty& content,
                                            Post& post) {
    Table* table = Find(gameVersion, room);
    if (!table) return {};
    ++counts_.judged;
    switch (code) {
        case Code(EnumPhoton::StartWithBots):
            // Only noted here, as the bots are seated in Start(). The notice therefore has to come
            // before StartGame; once the match runs it changes nothing.
            if (table->phase == Phase::Gathering) table->botsCalled = true;
            return {};
        case Code(EnumPhoton::StartGame):
        case Code(EnumPhoton::BeginPrivateGame):
            // Every client opens its match on the first start notice, whoever sends it.
            if (table->phase == Phase::Gathering &&
                (code == Code(EnumPhoton::StartGame)) == table->isPublic) {
                // StartGame opens only public tables and BeginPrivateGame only private ones.
                // Start() leaves the Gathering phase, so the same notice from the other clients
                // does not start the match again.
                Start(*table);
            }
            return {};
        case static_cast<std::uint8_t>(EnumGame::RollDice):
            return JudgeRoll(*table, sender, content, post);
        case static_cast<std::uint8_t>(EnumGame::PawnMove):
            return JudgeMove(*table, sender, content);
        case Code(EnumPhoton::NextPlayerTurn):
            return JudgeHandOver(*table, sender, content);
        case Code(EnumPhoton::FinishedGame):
            return JudgeFinished(*table, sender, content);
        case static_cast<std::uint8_t>(EnumGame::BoardDigest):
            return JudgeDigest(*table, sender, content, post);
        case static_cast<std::uint8_t>(EnumGame::DiceRoll):
            return Refused("The services draw the dice in this room");
        case static_cast<std::uint8_t>(EnumGame::PawnRemove):
        case static_cast<std::uint8_t>(EnumGame::BoardMismatch):
            return Refused("Only the services send this event");
        default:
            return {};
    }
}

MatchReferee::Judgement MatchReferee::JudgeRoll(Table& table, const RoomPlayer& sender,
                                                const RoomProperty& content, Post& post) {
    const std::string* text = std::get_if<std::string>(&content);
    const auto event = text ? DecodeRollDice(*text) : std::nullopt;
    if (!event) return Refused("Malformed roll request");
    if (!FromCurrent(table, sender) || event->seat != table.current) return Refused("Not this player's turn");
    // Refuses a second roll while a move or a hand-over is due, so a player cannot roll again in
    // place of a poor value.
    if (table.await != Await::Roll) return Refused("No roll is due now");
    const int value = dice_.Range(1, 6);
    const std::string roll = EncodeDiceRoll({value, table.current});
    // The sender and the others get the same encoded value, so every client plays the number the
    // referee applies below.
    post.ToOthers(static_cast<std::uint8_t>(EnumGame::DiceRoll), roll);
    post.ToSender(static_cast<std::uint8_t>(EnumGame::DiceRoll), roll);
    table.turn.nextShotPossible = false;
    // Kept so that JudgeMove() can refuse a move of any other number of steps.
    table.rolled = value;
    if (rules::ApplyRoll(table.turn, value) == rules::RollVerdict::ThirdSix) {
        // A third six leaves nothing to move: the only step accepted from the player now is
        // handing the turn on.
        table.await = Await::HandOver;
    } else {
        const Seat& seat = table.seats[table.current];
        const rules::MovablePawns movable = rules::FindMovable(table.state, table.rules, seat.pawns, table.turn.steps);
        // When no pawn can use the roll, waiting for a move would leave the turn stuck, so the
        // hand-over is due at once.
        table.await = movable.count == 0 ? Await::HandOver : Await::Move;
    }
    return {Verdict::Consume, {}};
}

MatchReferee::Judgement MatchReferee::JudgeMove(Table& table, const RoomPlayer& sender,
                                                const RoomProperty& content) {
    const std::string* text = std::get_if<std::string>(&content);
    const auto event = text ? DecodePawnMove(*text) : std::nullopt;
    if (!event) return Refused("Malformed move");
    if (!FromCurrent(table, sender) || event->seat != table.current) return Refused("Not this player's turn");
    if (table.await != Await::Move || event->steps != table.rolled) return Refused("No move of that value is due");
    const board::PawnId pawn = table.seats[table.current].pawns[event->index];
    table.turn.steps = event->steps;
    // Checked before PlayMove() touches the board. A refusal leaves the pawns and table.await as
    // they were, so the player can still send another move for the same roll.
    if (!rules::CanMove(table.state, table.rules, pawn, event->steps)) return Refused("The rules do not allow that move");
    switch (PlayMove(table, pawn)) {
        case rules::FollowUp::SeatFinished:
            Place(table, table.current);
            // Set before CheckEnd() because the match may go on without this seat, which still has
            // to hand its turn on.
            table.await = Await::HandOver;
            CheckEnd(table);
            break;
        // The same turn continues without BeginTurn(), so the turn number and the count of sixes
        // carry over to the next roll.
        case rules::FollowUp::RollAgain: table.await = Await::Roll; break;
        default: table.await = Await::HandOver; break;
    }
    return {};
}

MatchReferee::Judgement MatchReferee::JudgeHandOver(Table& table, const RoomPlayer& sender,
                                                    const RoomProperty& content) {
    // Before the start there are no seats, so the decoder is given a count of at least one; the
    // phase check below then refuses the event.
    const auto seat = DecodeNextPlayerTurn(content, static_cast<int>(std::max<std::size_t>(1, table.seats.size())));
    if (!seat) return Refused("Malformed hand-over");
    // Has to come before table.current is used as an index, because the seats are empty until the
    // match starts.
    if (table.phase != Phase::Playing) return Refused("The match is not running");
    const Seat& current = table.seats[table.current];
    // A seat that has just finished still hands its turn on.
    if (current.bot || current.id != sender.userId || *seat != table.current) return Refused("Not this player's turn");
    // The turn may pass at any point of it: the player's own clock can run out.
    NextTurn(table);
    return {};
}

MatchReferee::Judgement MatchReferee::JudgeFinished(Table& table, const RoomPlayer& sender,
                                                    const RoomProperty& content) {
    const auto id = DecodeFinishedGame(content);
    if (!id || *id != sender.userId) return Refused("A player reports only its own finish");
    const int seat = SeatOf(table, *id);
    // A client's report never decides a place; it only passes once the referee's own board has
    // placed the seat. The phase is not checked, since the last seats are placed just as the match
    // goes to Over.
    if (seat < 0 || !table.seats[seat].placed) return Refused("The board has not placed this player");
    if (table.seats[seat].announced) return Refused("This finish was reported already");
    table.seats[seat].announced = true;
    return {};
}

MatchReferee::Judgement MatchReferee::JudgeDigest(Table& table, const RoomPlayer& sender,
                                                  const RoomProperty& content, Post& post) {
    const std::string* text = std::get_if<std::string>(&content);
    const auto event = text ? DecodeBoardDigest(*text) : std::nullopt;
    if (!event) return Refused("Malformed board digest");
    // Members without a seat are refused before the comparison, so they can neither raise the
    // mismatch count nor have a board sent to them.
    if (SeatOf(table, sender.userId) < 0) return Refused("Only a seated player sends its board");
    const auto kept = std::find_if(table.kept.begin(), table.kept.end(),
                                   [&event](const KeptTurn& k) { return k.turn == event->turn; });
    // A turn that is no longer kept, or has not begun yet, cannot be compared, so it is treated
    // like a match and counts as no mismatch.
    if (kept == table.kept.end() || kept->digest == event->digest) return {Verdict::Consume, {}};
    const bool another = std::any_of(table.kept.begin(), table.kept.end(),
                                     [&event](const KeptTurn& k) { return k.digest == event->digest; });
    if (another) {
        // The board is one the services held, only counted under another turn.
        Write("Referee: room " + table.key.second + ": " + sender.userId + " counts turns differently at turn " +
              std::to_string(event->turn));
        return {Verdict::Consume, {}};
    }
    ++counts_.mismatches;
    Write("Referee: room " + table.key.second + ": the board of " + sender.userId + " differs at turn " +
          std::to_string(event->turn));
    const int seats = static_cast<int>(table.seats.size());
    // Sends the board kept for the turn the client named, not the present one, so the two sides
    // refer to the same moment. The referee's own board is not changed by a digest.
    post.ToSender(static_cast<std::uint8_t>(EnumGame::BoardMismatch),
                  EncodeBoardMismatch({event->turn, EncodeBoardTransfer(kept->board, seats)}));
    return {Verdict::Consume, {}};
}

std::optional<MatchReferee::View> MatchReferee::Inspect(const std::string& gameVersion, const std::string& room) const {
    const auto it = tables_.find(RoomKeyView{gameVersion, room});
    if (it == tables_.end()) return std::nullopt;
    const Table& table = it->second;
    View view;
    view.playing = table.phase == Phase::Playing;
    view.over = table.phase == Phase::Over;
    view.seats = static_cast<int>(table.seats.size());
    // -1 outside play, when table.current no longer means that anyone is to act.
    view.current = table.phase == Phase::Playing ? table.current : -1;
    view.turnsStarted = table.turnsStarted;
    view.deadBoard = table.deadBoard;
    for (const Seat& seat : table.seats) view.seatIds.push_back(seat.id);
    for (const int seat : table.placings) view.placings.push_back(table.seats[seat].id);
    // Points into the live table instead of copying it: it shows later moves and must not be used
    // once the room is removed or its name is made again.
    view.board = &table.state;
    return view;
}

}  // namespace tavorin
