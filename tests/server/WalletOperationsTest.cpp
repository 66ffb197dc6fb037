// The wallet.* operations of a running node, over the wire: each acts for the ticket's
// player, and coin changes are checked against the rooms the node's hub saw.

#include "platform/Log.h"
#include "protocol/ServiceCalls.h"
#include "rules/MatchEvents.h"
#include "services/MatchLedger.h"
#include "services/server/NodeStorage.h"
#include "services/server/ServiceNode.h"
#include "tests/support/WireTestClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace tavorin::server {
namespace {

using testing::WireTestClient;
using Kind = RoomMessage::Kind;
using wallet::MatchLedger;

// What Join hands back. Both strings stay empty when the login fails, so later calls made with the
// ticket fail too.
struct Signed {
    std::string id;
    std::string ticket;
};

// Every test gets its own folder and its own node, so no balance or room carries over from one
// test to another. The two clients are left empty until a test passes them to Join.
class WalletOperations : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavorin_wallet_node_XXXXXX";
        // mkdtemp writes the chosen name into the pattern, which is why the pattern is a writable
        // array and not a string literal.
        folder_ = mkdtemp(pattern);
        NodeOptions options;
        options.log = std::make_shared<NullLog>();
        node_ = std::make_unique<ServiceNode>(options, EmbeddedStorage(folder_ + "/data"));
        std::string error;
        // A fatal failure here skips the test body, but TearDown still runs and clears the folder.
        ASSERT_TRUE(node_->Start(error)) << error;
    }
    void TearDown() override {
        // The clients go while the node still runs. Left to the destructors the order would be
        // reversed, because node_ is declared after them and would be destroyed first.
        ana.reset();
        ben.reset();
        if (node_) node_->Stop();
        node_.reset();
        std::error_code ignored;
        // Only after the node is gone, since its storage lies in this folder. The error code
        // overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(folder_, ignored);
    }

    // A client signed in, its wallet bound, connected to the room service.
    Signed Join(std::unique_ptr<WireTestClient>& client, const std::string& device) {
        client = std::make_unique<WireTestClient>();
        EXPECT_TRUE(client->Connect(node_->Port())) << client->Error();
        Signed player;
        const auto login = client->Call(calls::PlayerLoginWithCustomId{device, true});
        EXPECT_TRUE(login);
        // ASSERT_ macros need a function returning void, so a failed login is recorded by EXPECT
        // and left by hand. Everything below needs the ticket.
        if (!login) return player;
        player = {login->PlayFabId, login->SessionTicket};
        const auto token = client->Call(calls::PlayerGetRealtimeToken{player.ticket, "app"});
        EXPECT_TRUE(token);
        EXPECT_TRUE(client->Call(calls::WalletBind{player.ticket}));
        // A missing token is sent as an empty string and a missing reply becomes a refusal, so
        // either one fails an expectation instead of reading an empty optional.
        const RoomRequest connected = client->Call(calls::RoomConnect{player.id, player.id, token ? token->token : "",
                                                                      "1.4", ""})
                                          .value_or(RoomRequest::Refused("no reply"));
        EXPECT_TRUE(connected);
        EXPECT_TRUE(client->WaitRoomMessage(Kind::ConnectedToMaster));
        return player;
    }
    std::int64_t Coins(WireTestClient& client, const Signed& player) {
        // -1 stands for no reply or no wallet row, so neither can be mistaken for a balance of 0.
        const auto balance = client.Call(calls::WalletReadBalance{player.ticket});
        return balance && balance->hasRow ? balance->coins : -1;
    }
    // No answer at all counts as a refusal.
    static bool Ok(const std::optional<RoomRequest>& answer) { return answer.value_or(RoomRequest::Refused("")).accepted; }

    std::unique_ptr<WireTestClient> ana;
    std::unique_ptr<WireTestClient> ben;

private:
    std::string folder_;
    std::unique_ptr<ServiceNode> node_;
};

TEST_F(WalletOperations, ChangesAreCheckedAgainstTheRoomsTheNodeSawAndActForTheTicketsPlayer) {
    const Signed a = Join(ana, "device-ana");
    const Signed b = Join(ben, "device-ben");
    EXPECT_EQ(Coins(*ana, a), StaticStrings::initCoinsCountGuest) << "the services' starting balance";

    RoomOptions table;
    table.maxPlayers = 2;
    table.customProperties = {{"m", std::string("ClassicTwoPlayer5")}};
    table.lobbyProperties = {"m"};
    ASSERT_TRUE(Ok(ana->Call(calls::RoomCreate{std::string("table"), table})));
    // Ben joins by name, so the room has to exist before he asks.
    ASSERT_TRUE(ana->WaitRoomMessage(Kind::JoinedRoom));
    ASSERT_TRUE(Ok(ben->Call(calls::RoomJoin{"table"})));
    ASSERT_TRUE(ben->WaitRoomMessage(Kind::JoinedRoom));
    // Raised only once both seats are taken, so the node sees a started game of two players.
    ASSERT_TRUE(Ok(ana->Call(calls::RoomRaiseEvent{MatchLedger::kStartGame, RoomProperty{}})));
    // A finish the board does not give is refused; Ben leaving leaves Ana the last seat, the
    // first place.
    EXPECT_FALSE(Ok(ana->Call(calls::RoomRaiseEvent{Code(EnumPhoton::FinishedGame), RoomProperty{a.id}})));
    ASSERT_TRUE(Ok(ben->Call(calls::RoomLeave{})));

    // The changes of one call are judged one by one: the refused gift undoes neither the fee nor
    // the prize beside it, and the reply sorts the change ids into two lists.
    const auto mine = ana->Call(calls::WalletApplyChanges{
        a.ticket,
        {{"c-fee", -5, "entry-fee", "table"}, {"c-prize", 10, "prize", "table"}, {"c-gift", 50, "gift", "table"}}});
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->applied, (std::vector<std::string>{"c-fee", "c-prize"}));
    EXPECT_EQ(mine->refused, (std::vector<std::string>{"c-gift"}));
    // The prize of two seats at fee 5: (5 - 0) × 2.
    EXPECT_EQ(Coins(*ana, a), StaticStrings::initCoinsCountGuest - 5 + 10);

    // Ben's ticket: his own fee goes; Ana's prize is not his, and her change id is hers.
    const auto his = ben->Call(calls::WalletApplyChanges{
        b.ticket, {{"b-fee", -5, "entry-fee", "table"}, {"b-prize", 10, "prize", "table"}}});
    ASSERT_TRUE(his);
    EXPECT_EQ(his->applied, (std::vector<std::string>{"b-fee"}));
    EXPECT_EQ(his->refused, (std::vector<std::string>{"b-prize"}));
    // Ben is down by his fee alone. Ana still stands at -5 + 10 = +5 over the start, so his call
    // did not touch her wallet.
    EXPECT_EQ(Coins(*ben, b), StaticStrings::initCoinsCountGuest - 5);
    EXPECT_EQ(Coins(*ana, a), StaticStrings::initCoinsCountGuest + 5);

    std::string code;
    // A failed call returns nothing and puts its reason in code, which tells a refused request
    // apart from a ticket that names nobody.
    EXPECT_FALSE(ana->Call(calls::WalletCashout{a.ticket, 1000, 100}, &code));
    EXPECT_EQ(code, wire_error::kRefused);
    EXPECT_FALSE(ana->Call(calls::WalletReadBalance{"not-a-ticket"}, &code));
    EXPECT_EQ(code, wire_error::kNotSignedIn);
}

}  // namespace
}  // namespace tavorin::server
