/*
 * Seats one local player and three bots at an offline table and plays it in one of two ways. The
 * controller way writes the shared table choice first and then builds the match controller from
 * what ForMatch returns, so the set-up has to be complete before the controller exists. The driver
 * way puts the same kind of table in a TableSetup and leaves the table choice alone. Both take
 * their bot lists from the client's Random, and both destroy the player of the match before the
 * tweener it was given.
 */
#include "harness/PracticeTable.h"

#include "ludo/MatchState.h"
#include "ludo/LudoBoard.h"
#include "ludo/SeatColors.h"
#include "online/BotMoves.h"
#include "online/TableChoice.h"

#include <algorithm>

namespace tavorin::sim {

namespace {

// Making the lists advances the client's Random, which the driver later receives as well. With a
// repeatable source the order of these draws is therefore part of how the game turns out.
TableSetup PracticeSetup(Client& client, const PracticeOptions& options) {
    TableSetup setup;
    setup.mode = options.mode;
    setup.seats = PracticeTable::kSeats;
    setup.localSeat = PracticeTable::kLocalSeat;
    setup.firstSeat = options.firstSeat;
    // The lists a room would carry, through the room's own text form. Should the text ever
    // be refused, the lists stay empty and the bots pass their turns.
    if (auto moves = ExtractBotMoves(GenerateBotMoves(client.random(), MatchTable::playerTime))) {
        setup.botDiceValues = std::move(moves->diceValues);
        setup.botDelays = std::move(moves->delays);
    }
    return setup;
}

// The practice table in the table choice: offline, three bots in the opponent slots, their
// lists through the room's own text form (refused text leaves them empty, and the bots
// pass their turns). The player without a name or picture plays as "You" with avatar 0.
void SetUpPracticeSession(TableChoice& session, PlayerSession& player, Random& random, MyGameMode mode) {
    session.ResetAllData();
    session.offlineMode = true;
    session.type = MyGameType::Practice;
    session.mode = mode;
    session.payoutCoins = 0;
    session.requiredPlayers = PracticeMatch::kBots + 1;
    session.firstPlayerInGame = 0;
    session.roomOwner = false;
    // The defaults are written into the client's own session, not a copy, and fill only what is
    // missing: a name or picture already there stays.
    if (!player.nameMy) player.nameMy = "You";
    if (player.avatarMy.Empty()) player.avatarMy = Picture{"avatar/0", nullptr};
    std::vector<std::string> names = BotNames();
    names.pop_back();  // never drawn
    // Names are drawn without repeats: each pick is erased, so the upper bound is worked out again
    // from the shorter list every round. The list needs at least three names after the last one is
    // dropped.
    for (int b = 0; b < PracticeMatch::kBots; ++b) {
        const int pick = random.Range(0, static_cast<int>(names.size()) - 1);
        session.opponentsIDs[b] = "_BOT" + std::to_string(b);
        session.opponentsNames[b] = names[pick];
        names.erase(names.begin() + pick);
        // Avatars are drawn independently, so two bots may show the same one. The draw starts at
        // 1, which leaves avatar 0 to the player without a picture.
        session.opponentsAvatars[b] = Picture{"avatar/" + std::to_string(random.Range(1, 99)), nullptr};
    }
    session.botDiceValues.clear();
    session.botDelays.clear();
    if (auto moves = ExtractBotMoves(GenerateBotMoves(random, MatchTable::playerTime))) {
        session.botDiceValues = std::move(moves->diceValues);
        session.botDelays = std::move(moves->delays);
    }
}

}  // namespace

PracticeMatch::PracticeMatch(Client& client, Screen& screen, PracticeMatchOptions options)
    : client_(client),
      screen_(screen),
      noRoom_(std::make_unique<NullRoomClient>(client.scheduler())),
      tweener_(std::make_unique<Tweener>(client.scheduler())) {
    // This names the client's own table choice, and the ForgetRoom callback below captures it, so
    // the client must outlive the match.
    TableChoice& table = client.tableChoice();
    SetUpPracticeSession(table, client.playerSession(), client.random(), options.mode);
    // No room service: the practice table plays in the null room.
    MatchPorts ports{{client.scheduler(), screen, *tweener_, client.preferences(), client.log(), client.random()},
                     {*noRoom_, nullptr, kLocalId},
                     {client.playerSession(), nullptr},
                     {},
                     {nullptr, nullptr, std::move(options.share), {}},
                     {[&table] { table.ForgetRoom(); }, std::move(options.onLeave), {}}};
    gui_ = std::make_unique<GameGUIController>(std::move(ports), table.ForMatch());
}

PracticeMatch::~PracticeMatch() {
    // The controller's pawns glide on the tweener: it goes first, in the same step.
    gui_.reset();
    tweener_.reset();
    // The null room goes last because the controller was built on it.
    noRoom_.reset();
}

void PracticeMatch::Start() {
    gui_->Start();
    // The picture is chosen after the controller has started, so it follows the rotation the
    // controller holds by then.
    screen_.Image(LudoBoard::kBoardElement).SetImage(Picture{"board/" + std::to_string(BoardTurn()), nullptr});
}

// The remainder of a negative number is negative in C++, hence the added 4 and second remainder. A
// rotation of -90 gives 1; a rotation of 90 gives -1, then 3.
int PracticeMatch::BoardTurn() const { return ((-gui_->boardRotation / 90) % 4 + 4) % 4; }

bool PracticeMatch::LocalTurn() const {
    const GameGUIController& gui = *gui_;
    return !gui.FinishWindowActive && !gui.HasLeft() && gui.state().currentPlayerIndex == gui.state().myIndex &&
           gui.state().isMyTurn;
}

std::string PracticeMatch::PlacingsText() const {
    std::string text;
    int place = 0;
    for (const auto& seat : gui_->playersFinished) {
        if (!text.empty()) text += "\n";
        // The local seat is known by its id, so it reads "You" even when the player has a name.
        // Seats that have not finished are absent, and the text is empty until one has.
        text += std::to_string(++place) + ". " + (seat->id == kLocalId ? std::string("You") : seat->name);
    }
    return text;
}

OfflineMatchMaker PracticeMatchMaker(Client& client, MyGameMode mode) {
    // The client is captured by reference and must outlive the returned maker. Each call builds a
    // new match, which sets the table choice up afresh.
    return [&client, mode](Screen& screen, std::function<void()> onLeave, std::function<void(const std::string&)> share) {
        PracticeMatchOptions options;
        options.mode = mode;
        options.onLeave = std::move(onLeave);
        options.share = std::move(share);
        return std::unique_ptr<OfflineMatch>(std::make_unique<PracticeMatch>(client, screen, std::move(options)));
    };
}

PracticeTable::PracticeTable(Client& client, ElementSet& screen, PracticeOptions options)
    : tweener_(std::make_unique<Tweener>(client.scheduler())) {
    TableSetup setup = PracticeSetup(client, options);
    driver_ = std::make_unique<TableDriver>(
        std::move(setup),
        TablePorts{client.scheduler(), screen, *tweener_, client, client.random(), client.random(),
                   options.referenceWidth, &client.preferences()});
    driver_->Board().TintPositions(SeatColorsForTurn(0));
}

PracticeTable::~PracticeTable() {
    driver_.reset();
    tweener_.reset();
}

std::string PracticeTable::SeatName(int seat) {
    return seat == kLocalSeat ? std::string("You") : "Bot " + std::to_string(seat);
}

std::string PracticeTable::PlacingsText() const {
    const MatchRecord& record = driver_->Record();
    // A broken match is reported before a capped one, and either message replaces the placings,
    // even if some seats were already placed.
    if (!record.error.empty()) return "The match stopped: " + record.error;
    if (record.turnCapReached) return "The match stopped after too many turns.";
    std::string text;
    for (std::size_t i = 0; i < record.placings.size(); ++i) {
        if (!text.empty()) text += "\n";
        text += std::to_string(i + 1) + ". " + SeatName(record.placings[i]);
    }
    return text;
}

}  // namespace tavorin::sim
