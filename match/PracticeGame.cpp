#include "match/PracticeGame.h"

#include "ludo/GameManager.h"
#include "ludo/LudoBoard.h"
#include "platform/Screen.h"

namespace tavorin {
namespace {

// The table in the session: offline, the opponents in their slots, the bot lists.
void SetUpSession(GameManager& session, const OfflineTable& table) {
    session.ResetAllData();
    // The seats of an earlier match point into its board, which is gone.
    session.playerObjects.clear();
    session.currentPlayer.reset();
    session.offlineMode = true;
    session.type = table.type;
    session.mode = table.mode;
    session.payoutCoins = 0;
    session.requiredPlayers = 1 + static_cast<int>(table.opponents.size());
    session.firstPlayerInGame = table.firstSeat;
    session.roomOwner = false;
    if (!table.local.name.empty()) session.nameMy = table.local.name;
    if (!session.nameMy) session.nameMy = "You";
    if (!table.local.avatar.Empty()) session.avatarMy = table.local.avatar;
    if (session.avatarMy.Empty()) session.avatarMy = Picture{"avatar/0", nullptr};
    for (std::size_t slot = 0; slot < table.opponents.size() && slot < GameManager::kOpponentSlots; ++slot) {
        session.opponentsIDs[slot] = table.opponents[slot].id;
        session.opponentsNames[slot] = table.opponents[slot].name;
        session.opponentsAvatars[slot] = table.opponents[slot].avatar;
    }
    session.botDiceValues = table.botDiceValues;
    session.botDelays = table.botDelays;
}

}  // namespace

PracticeGame::PracticeGame(PracticeGamePorts ports, OfflineTable table)
    : ports_(std::move(ports)), table_(std::move(table)), tweener_(std::make_unique<Tweener>(ports_.scheduler)) {
    SetUpSession(ports_.session, table_);
    MatchPorts match{ports_.session, ports_.scheduler, ports_.screen, *tweener_, ports_.preferences,
                     ports_.log,     ports_.random,    table_.local.id};
    match.loadMenu = ports_.onLeave;
    match.share = ports_.share;
    gui_ = std::make_unique<GameGUIController>(std::move(match));
}

PracticeGame::~PracticeGame() {
    // The controller's pawns glide on the tweener: it goes first, in the same step.
    gui_.reset();
    tweener_.reset();
    GameManager& session = ports_.session;
    session.currentPlayer.reset();
    session.playerObjects.clear();
}

void PracticeGame::Start() {
    gui_->Start();
    ports_.screen.Image(LudoBoard::kBoardElement).SetImage(Picture{"board/" + std::to_string(BoardTurn()), nullptr});
}

int PracticeGame::BoardTurn() const { return ((-gui_->boardRotation / 90) % 4 + 4) % 4; }

bool PracticeGame::LocalTurn() const {
    const GameGUIController& gui = *gui_;
    return !gui.FinishWindowActive && !gui.HasLeft() && gui.currentPlayerIndex == gui.myIndex &&
           ports_.session.isMyTurn;
}

std::string PracticeGame::PlacingsText() const {
    std::string text;
    int place = 0;
    for (const auto& seat : gui_->playersFinished) {
        if (!text.empty()) text += "\n";
        text += std::to_string(++place) + ". " + (seat->id == table_.local.id ? std::string("You") : seat->name);
    }
    return text;
}

}  // namespace tavorin
