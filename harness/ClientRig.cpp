/*
 * Builds one client's ports before the client that is given them and, while a match is shown,
 * attaches the rig to its Ludo controller as observer, so that each move started is numbered and
 * stored with the board's text.
 */
#include "harness/ClientRig.h"

namespace tavorin {

ClientRig::ClientRig(Scheduler& sharedClock, const ClientPortsFactory& factory, std::uint64_t seed,
                     AutoPlayer::Thinking thinking)
    : clock(sharedClock),
      random(seed),
      backend(factory.backend()),
      room(factory.room()),
      http(std::make_unique<CannedHttpClient>(clock)),
      client(ClientPorts{clock, preferences, log, random, systemRandom}, DeploymentSettings{}),
      session(client.playerSession()),
      tableChoice(client.tableChoice()),
      screens(clock),
      player(sharedClock, random, thinking, [this] { return ShownMatch(); }) {}

ClientRig::~ClientRig() = default;

void ClientRig::FollowMoves() {
    GameGUIController* shown = Match();
    // A match already followed returns before the resets: this runs after every step, and would
    // otherwise restart the numbering and drop boards not yet compared.
    if (shown == nullptr || shown->game().observer() == this) return;
    shown->game().SetObserver(this);
    movesInMatch_ = 0;
    boardsAtMoves.clear();
}

void ClientRig::OnMoveStarted(int /*seat*/, int /*pawnIndex*/, int /*steps*/) {
    ++moves;
    ++movesInMatch_;
    if (GameGUIController* shown = Match()) {
        const int seats = static_cast<int>(shown->state().playerObjects.size());
        boardsAtMoves.push_back({movesInMatch_, SharedBoardText(shown->board().State(), seats)});
    }
}

}  // namespace tavorin
