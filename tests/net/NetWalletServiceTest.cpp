// The wallet port over the wallet operations, against a node of the test's own that signs in
// one player and answers each wallet operation as a service would: what travels (the ticket,
// never a player id), and which replies are refusals and which are failures.
#include "platform/net/NetPlayerBackend.h"
#include "platform/net/NetWalletService.h"
#include "tests/net/NetTestSupport.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using testing::ApplicationFirst;
using testing::RunUntil;

// The node hands this ticket out at login and then expects it in the body of each wallet request.
constexpr const char* kTicket = "ticket-of-p1";

// Signs every login in as player "p1" with kTicket. Wallet operations with another ticket are
// answered not-signed-in; otherwise: a balance of 40, changes above 1000 coins refused, a
// cash-out of more than the balance refused, credits unavailable (storage down).
class WalletNode {
public:
    // Port 0 lets the system pick a free port, so tests can run side by side. Address() reads the
    // chosen port back.
    WalletNode() : server_("wallet-node", QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            // One signal may stand for several waiting clients, so the queue is drained. The
            // client is also the context of its own handler, which therefore ends with the socket.
            while (QWebSocket* client = server_.nextPendingConnection()) {
                QObject::connect(client, &QWebSocket::binaryMessageReceived, client,
                                 [this, client](const QByteArray& bytes) { Answer(*client, bytes); });
            }
        });
    }
    std::string Address() const { return "ws://127.0.0.1:" + std::to_string(server_.serverPort()); }
    std::vector<std::string> operations;  // every request's name, in order

private:
    // True only when the name matches and the body parses, so a known operation with a malformed
    // body falls through to the last answer of Answer().
    template <class Arguments>
    static bool Read(const ServiceFrame& frame, Arguments& arguments) {
        return frame.name == calls::Signature<Arguments>::kName && calls::FromWire(frame.body, arguments);
    }
    static ServiceFrame Answer(const ServiceFrame& frame) {
        calls::PlayerLoginWithCustomId login;
        // Login is handled before the ticket check, because a client has no ticket until this
        // reply gives it one.
        if (Read(frame, login)) return ReplyFrame(frame.id, calls::ToWire(LoginResult{"p1", kTicket, true}));
        const WireValue* ticket = frame.body.Find(calls::kTicketField);
        if (!ticket || ticket->text != kTicket) return ErrorReplyFrame(frame.id, wire_error::kNotSignedIn, "Not signed in");
        calls::WalletReadBalance read;
        calls::WalletApplyChanges apply;
        calls::WalletBind bind;
        calls::WalletCashout cashout;
        if (Read(frame, read)) return ReplyFrame(frame.id, calls::ToWire(calls::WalletBalance{true, 40, false}));
        if (Read(frame, bind)) return ReplyFrame(frame.id, calls::ToWire(calls::WalletBound{true}));
        if (Read(frame, apply)) {
            calls::WalletChangeResult result;
            // The reason is joined to the id so that the test can see it travelled too: c1 with
            // -10 comes back as "c1:entry-fee" in applied, c2 with 5000 exceeds 1000 and comes
            // back as "c2:prize" in refused.
            for (const auto& change : apply.changes) {
                (change.amount > 1000 ? result.refused : result.applied).push_back(change.id + ":" + change.reason);
            }
            return ReplyFrame(frame.id, calls::ToWire(result));
        }
        if (Read(frame, cashout)) {
            // Taking 500 coins exceeds the balance of 40 and is refused by error code, while 20
            // gets an empty reply. The balance itself never changes between requests.
            if (cashout.coinsTaken > 40) return ErrorReplyFrame(frame.id, wire_error::kRefused, "Too few coins");
            return ReplyFrame(frame.id, calls::ToWire(calls::Empty{}));
        }
        return ErrorReplyFrame(frame.id, wire_error::kUnavailable, "The wallet database is unavailable");
    }
    void Answer(QWebSocket& client, const QByteArray& bytes) {
        ServiceFrame frame;
        ASSERT_TRUE(DecodeServiceFrame(std::string_view(bytes.constData(), bytes.size()), frame, kMaxClientFrameBytes));
        // Recorded before the answer is worked out, so requests that end in an error are listed as
        // well.
        operations.push_back(frame.name);
        std::string out;
        ASSERT_TRUE(EncodeServiceFrame(Answer(frame), out));
        client.sendBinaryMessage(QByteArray(out.data(), static_cast<qsizetype>(out.size())));
    }

    QWebSocketServer server_;
};

class NetWalletServiceTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the sockets below and destroyed after them.
    ApplicationFirst app_;
    QtScheduler scheduler_;
    WalletNode node_;
    // Takes its address from node_, which must already be listening; the declaration order sees to
    // that.
    NetPlayerBackend backend_{scheduler_, node_.Address(), ServiceTiming{5.0, 0.2, 2.0}};
    NetWalletService wallet_{backend_};
    const wallet::WalletIdentity p1_{"p1", "Ana", "", "98765"};

    void SignIn() {
        bool done = false;
        // A refused login reports its message and leaves done false, so the wait below cannot
        // succeed.
        backend_.LoginWithCustomID("device", true, [&](const LoginResult&) { done = true; },
                                   [&](const std::string& message) { FAIL() << message; });
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }
};

TEST_F(NetWalletServiceTest, AnswersComeInCallOrderAsResultsRefusalsOrFailures) {
    SignIn();
    std::vector<std::string> seen;
    // Shared by all six calls; the prefix tells a failure from a refusal, which has a callback of
    // its own only in Cashout.
    const auto failed = [&](const std::string& why) { seen.push_back("failed: " + why); };
    wallet_.ReadBalance(p1_, [&](const WalletService::Balance& b) { seen.push_back("balance " + std::to_string(b.coins)); },
                        failed);
    // One batch with both outcomes: the call as a whole succeeds, and the refused change is
    // reported by id in the result instead of through failed.
    wallet_.ApplyChanges({{"c1", "p1", -10, "entry-fee", "room-1"}, {"c2", "p1", 5000, "prize", "room-1"}},
                         [&](const WalletService::ChangeResult& r) {
                             seen.push_back("applied " + r.applied.at(0) + " refused " + r.refused.at(0));
                         },
                         failed);
    wallet_.Bind(p1_, 10, [&](bool made) { seen.push_back(made ? "bound now" : "bound before"); }, failed);
    // 500 is above the node's 40, so the refusal callback must run with the node's message, and
    // failed must stay quiet.
    wallet_.Cashout(p1_, 500, 5000, [&] { seen.push_back("cashed out"); },
                    [&](const std::string& why) { seen.push_back("refused: " + why); }, failed);
    wallet_.Cashout(p1_, 20, 200, [&] { seen.push_back("cashed out"); },
                    [&](const std::string& why) { seen.push_back("refused: " + why); }, failed);
    // The node has no branch for this operation, so it gets the unavailable error, which must
    // arrive as a failure.
    wallet_.CreditPayments("p1", 1, [&](std::int64_t coins) { seen.push_back("credited " + std::to_string(coins)); },
                           failed);
    // No callback may run inside the call that was given it; all of them wait for the event loop.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 6; }));
    // The list checks order and kind together: the service's refusal and its unavailable error
    // both travel as error replies, yet end in different callbacks.
    EXPECT_EQ(seen, (std::vector<std::string>{"balance 40", "applied c1:entry-fee refused c2:prize", "bound now",
                                              "refused: Too few coins", "cashed out",
                                              "failed: The wallet database is unavailable"}));
}

TEST_F(NetWalletServiceTest, NothingTravelsForAPlayerWhoIsNotSignedIn) {
    std::vector<std::string> seen;
    const auto failed = [&](const std::string& why) { seen.push_back(why); };
    // Asked before any login, so the wallet has no ticket to send and must report the failure
    // itself.
    wallet_.ReadBalance(p1_, [&](const WalletService::Balance&) { seen.push_back("balance"); }, failed);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 1; }));
    SignIn();
    // Another player's change still in the outbox, and another player's identity.
    wallet_.ApplyChanges({{"c1", "p1", -10, "entry-fee", "r"}, {"c9", "p2", -10, "entry-fee", "r"}},
                         [&](const WalletService::ChangeResult&) { seen.push_back("applied"); }, failed);
    wallet_.Bind({"p2", "Ben", "", ""}, 10, [&](bool) { seen.push_back("bound"); }, failed);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"Not signed in", "The wallet acts only for the signed-in player",
                                              "The wallet acts only for the signed-in player"}));
    // The login is the only request that reached the node, so all three failures were decided on
    // the client's side.
    EXPECT_EQ(node_.operations, (std::vector<std::string>{std::string(calls::kPlayerLoginWithCustomId)}));
}

}  // namespace
}  // namespace tavorin
