#include "harness/ClientRig.h"

#include "accounts/PlayerDataService.h"
#include "online/PlayFabManager.h"

namespace tavorin {

ClientRig::ClientRig(Scheduler& sharedClock, const ClientPortsFactory& factory, std::uint64_t seed,
                     AutoPlayer::Thinking thinking, DeploymentSettings settings)
    : clock(sharedClock),
      random(seed),
      backend(factory.backend()),
      room(factory.room()),
      http(std::make_unique<CannedHttpClient>(clock)),
      client(ClientPorts{clock, preferences, log, random, systemRandom}, std::move(settings)),
      session(client.playerSession()),
      tableChoice(client.tableChoice()),
      screens(clock),
      player(sharedClock, random, thinking, [this] { return ShownMatch(); }) {}

ClientRig::~ClientRig() {
    // The match goes before the client's online objects and the ports they listen to.
    CloseMatch();
}

void ClientRig::FollowMoves() {
    GameGUIController* shown = Match();
    if (shown != nullptr && shown->game().observer() != this) shown->game().SetObserver(this);
}

void ClientRig::OpenMatch(const std::string& localId, const std::function<void(MatchPorts&)>& complete) {
    if (gui) return;
    matchScreen = std::make_unique<Screen>("GameScene", clock, ElementSet::Lookup::CreateOnFirstUse);
    tweener = std::make_unique<Tweener>(clock);
    MatchPorts ports{{clock, *matchScreen, *tweener, preferences, log, random},
                     {*room, nullptr, localId},
                     {session, nullptr},
                     {},
                     {},
                     {[this] { tableChoice.ForgetRoom(); }, {}, {}}};
    if (client.Online()) {
        ports.room.ready = &client.playFabManager().readyCounter();
        ports.coins.playerData = &client.playerData();
    }
    if (complete) complete(ports);
    gui = std::make_unique<GameGUIController>(std::move(ports), tableChoice.ForMatch());
    gui->game().SetObserver(this);
}

void ClientRig::CloseMatch() {
    // The controller's pawns glide on the tweener: the controller goes first, in the same step.
    gui.reset();
    tweener.reset();
}

}  // namespace tavorin
