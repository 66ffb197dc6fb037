/*
 * Plays a match without a room service by giving the match controller a null room and a table that
 * already names every opponent. The constructor fills in the local player's name and picture in
 * the session, then builds the controller; Start() sets it going and draws the board. The query
 * methods read the controller's state afresh on each call, so there is no second copy to keep in
 * step.
 */
#include "match/PracticeGame.h"

#include "accounts/PlayerSession.h"
#include "ludo/LudoBoard.h"
#include "platform/Screen.h"

namespace tavorin {

MatchTable OfflineMatchTable(const OfflineTable& table) {
    MatchTable match;
    match.type = table.type;
    match.mode = table.mode;
    match.payoutCoins = 0;
    // The local seat is the extra one: three opponents make a table of 4.
    match.requiredPlayers = 1 + static_cast<int>(table.opponents.size());
    match.firstPlayerInGame = table.firstSeat;
    match.offlineMode = true;
    for (std::size_t slot = 0; slot < table.opponents.size() && slot < MatchTable::kOpponentSlots; ++slot) {
        const OfflineSeat& seat = table.opponents[slot];
        match.opponents.push_back({seat.id, seat.name, seat.avatar});
    }
    match.botDiceValues = table.botDiceValues;
    match.botDelays = table.botDelays;
    return match;
}

// The initialisers read ports_ and not the parameter, which has been moved from by then. Members
// are built in their declared order, so ports_ must stay declared before noRoom_ and tweener_.
PracticeGame::PracticeGame(PracticeGamePorts ports, OfflineTable table)
    : ports_(std::move(ports)),
      table_(std::move(table)),
      noRoom_(ports_.scheduler),
      tweener_(std::make_unique<Tweener>(ports_.scheduler)) {
    // These writes go to the caller's session, so a name or picture given by the table stays there
    // after the game. The fallbacks apply only where neither the table nor the session has a
    // value.
    PlayerSession& session = ports_.session;
    if (!table_.local.name.empty()) session.nameMy = table_.local.name;
    if (!session.nameMy) session.nameMy = "You";
    if (!table_.local.avatar.Empty()) session.avatarMy = table_.local.avatar;
    if (session.avatarMy.Empty()) session.avatarMy = Picture{"avatar/0", nullptr};
    MatchPorts match{{ports_.scheduler, ports_.screen, *tweener_, ports_.preferences, ports_.log, ports_.random},
                     {noRoom_, nullptr, table_.local.id},
                     {session, nullptr},
                     {},
                     {nullptr, nullptr, ports_.share, {}},
                     {ports_.forgetRoom, ports_.onLeave, {}}};
    gui_ = std::make_unique<GameGUIController>(std::move(match), OfflineMatchTable(table_));
}

PracticeGame::~PracticeGame() {
    // The controller's pawns glide on the tweener: it goes first, in the same step.
    gui_.reset();
    tweener_.reset();
}

void PracticeGame::Start() {
    gui_->Start();
    // The turn is read after the controller has started, so the picture matches the orientation it
    // holds by then.
    ports_.screen.Image(LudoBoard::kBoardElement).SetImage(Picture{"board/" + std::to_string(BoardTurn()), nullptr});
}

// The double remainder keeps the result in 0..3 for either sign: a rotation of 90 gives -1, then
// 3, and -90 gives 1.
int PracticeGame::BoardTurn() const { return ((-gui_->boardRotation / 90) % 4 + 4) % 4; }

bool PracticeGame::LocalTurn() const {
    const GameGUIController& gui = *gui_;
    return !gui.FinishWindowActive && !gui.HasLeft() && gui.state().currentPlayerIndex == gui.state().myIndex &&
           gui.state().isMyTurn;
}

std::string PracticeGame::PlacingsText() const {
    std::string text;
    int place = 0;
    for (const auto& seat : gui_->playersFinished) {
        if (!text.empty()) text += "\n";
        // The local seat is recognised by its id, so it reads "You" whatever name the session
        // holds.
        text += std::to_string(++place) + ". " + (seat->id == table_.local.id ? std::string("You") : seat->name);
    }
    return text;
}

}  // namespace tavorin
