// The room hub checking tokens against the player store that issued them.
#include "services/PlayerStore.h"
#include "services/RoomHub.h"

#include "platform/sim/ManualClock.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin {
namespace {

// Two players log in and take a token each, and a table of player and token pairs is then put to
// the hub, one session per pair. The hub's checker is a lambda that asks the store, so what the
// hub accepts is what CheckToken accepts. Each attempt is judged twice: by the result of Connect
// and by the single message left in the session's inbox, which must name the same outcome.
TEST(RoomHubWithPlayerStore, OnlyATokenTheStoreIssuedForThatPlayerConnects) {
    sql::testing::ScratchDatabase db("sqlite");
    PlayerStore store(db.Main());
    ManualClock clock;
    RoomHub hub(clock, [&store](const std::string& player, const std::string& token) {
        return store.CheckToken(player, token);
    });

    const LoginResult ana = store.LoginWithCustomID("device-ana", true);
    const LoginResult ben = store.LoginWithCustomID("device-ben", true);
    const std::string anaToken = store.GetPhotonAuthenticationToken(ana.SessionTicket, "app");
    const std::string benToken = store.GetPhotonAuthenticationToken(ben.SessionTicket, "app");

    struct Case {
        const char* what;
        std::string player;
        std::string token;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"own token", ana.PlayFabId, anaToken, true},
        {"the other player's token", ana.PlayFabId, benToken, false},
        {"a made-up token", ben.PlayFabId, "0123456789abcdef", false},
        {"a session ticket instead of a token", ana.PlayFabId, ana.SessionTicket, false},
        {"a player the store does not know", "NOBODY", anaToken, false},
    };
    for (const Case& c : cases) {
        std::vector<RoomMessage> inbox;
        // The callback holds a reference to this round's inbox, so the session has to be closed at
        // the end of the round, before the inbox is destroyed.
        const RoomHub::SessionId session = hub.OpenSession([&inbox](RoomMessage m) { inbox.push_back(std::move(m)); });
        EXPECT_EQ(hub.Connect(session, {c.player, c.player, c.token}, "1.4", c.player).accepted, c.accepted) << c.what;
        ASSERT_EQ(inbox.size(), 1u) << c.what;
        EXPECT_EQ(inbox[0].kind, c.accepted ? RoomMessage::Kind::ConnectedToMaster : RoomMessage::Kind::Disconnected)
            << c.what;
        hub.CloseSession(session);
    }
}

}  // namespace
}  // namespace tavorin
