// The account operations of a running node over the wire, with the registration pages over the
// node's own player file: every sign-in and its refusals, the throttle by the connection's
// peer address, Facebook with and without a verifier, and the node's log afterwards.

#include "platform/Log.h"
#include "protocol/ServiceCalls.h"
#include "services/AccountOutbox.h"
#include "services/FacebookVerifier.h"
#include "services/LoginThrottle.h"
#include "services/PlayerStore.h"
#include "services/server/NodeStorage.h"
#include "services/server/RegistrationPages.h"
#include "services/server/ServiceNode.h"
#include "tests/services/AccountTestSupport.h"
#include "tests/support/WireTestClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin::server {
namespace {

using testing::WireTestClient;

constexpr const char* kNumber = "9876543210";
constexpr const char* kEmail = "asha@example.com";

// Runs a node and the registration pages over one storage. That is why a ticket or a new password
// obtained from the pages is accepted by the node over the wire, and why both sides find their
// outbox files in the same folder.
class PlayerAccountOperations : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE leaves the function with a plain return. Order matters: the
    // storage comes before the node and the pages that use it, and the client connects last, since
    // the port is known only once the node has started.
    void Start(bool withFacebook) {
        NodeOptions options;
        options.log = log;
        options.dataFolder = folder.Path();
        options.settings.webServiceHost = "http://127.0.0.1:7351";
        if (withFacebook) {
            facebook = std::make_shared<ScriptedFacebookVerifier>();
            facebook->Accept("fb-token", {"fb-1", "Asha F", "https://example.com/a.png"});
            options.facebook = facebook;
        }
        storage = EmbeddedStorage(folder.Path() + "/data");
        node = std::make_unique<ServiceNode>(options, storage);
        std::string error;
        ASSERT_TRUE(node->Start(error)) << error;
        pagesOutbox = std::make_unique<AccountOutbox>(folder.Path(), AccountOutbox::LogLine{});
        pages = std::make_unique<RegistrationPages>(storage.players, *pagesOutbox);
        ASSERT_TRUE(client.Connect(node->Port())) << client.Error();
    }
    // The node is null after a test has reset it. A test may also have stopped it already, so Stop
    // has to bear a second call.
    void TearDown() override {
        if (node) node->Stop();
    }

    // Calls the pages directly, without a socket, and returns only the body; callers that care
    // about the status build their own request.
    std::string Service(std::string_view path, const std::string& body) {
        HttpRequest request;
        request.method = "POST";
        request.path = std::string(path);
        request.body = body;
        return pages->Handle(request).body;
    }
    // Goes through the whole code exchange: asks for a code, reads it back from the text message
    // outbox, and trades it for a ticket, which is the body of the second answer. Each sign-in by
    // ticket needs a new call, as a ticket works once.
    std::string Ticket() {
        EXPECT_EQ(Service(RegistrationPages::kSendCodePath, std::string("mobilePost=") + kNumber), "1");
        const std::string code = testing::LastCodeFor(pagesOutbox->SmsPath(), kNumber);
        return Service(RegistrationPages::kCheckCodePath, std::string("mobilePost=") + kNumber + "&otpPost=" + code);
    }
    // Returns the refusal's text for comparison. The bracketed answers stand for no reply and for
    // an accepted call, so a wrong outcome shows up as a readable mismatch. It expects the code
    // kRefused; a call refused with another code has to be checked by hand.
    template <class Arguments>
    std::string Refusal(const Arguments& arguments) {
        const auto reply = client.WaitReply(client.Send(arguments));
        if (!reply) return "(no reply)";
        std::string code;
        const Outcome read = calls::ReadErrorReply(*reply, code);
        if (read) return "(accepted)";
        EXPECT_EQ(code, wire_error::kRefused) << read.error;
        return read.error;
    }

    // Declared first so that it is destroyed last, after the objects that keep files in it.
    testing::ScratchFolder folder;
    // Shared with the node, so its lines can still be read after the node has stopped.
    std::shared_ptr<MemoryLog> log = std::make_shared<MemoryLog>();
    std::shared_ptr<ScriptedFacebookVerifier> facebook;
    NodeStorage storage;
    std::unique_ptr<ServiceNode> node;
    std::unique_ptr<AccountOutbox> pagesOutbox;
    std::unique_ptr<RegistrationPages> pages;
    WireTestClient client;
};

TEST_F(PlayerAccountOperations, EverySignInOfANumbersAccountOverTheWire) {
    Start(false);
    // Gathers whatever must not appear in the log; each ticket, credential, token or password that
    // should be covered has to be added when it is obtained.
    std::vector<std::string> secrets = {kNumber, kEmail};
    const std::string ticket = Ticket();
    secrets.push_back(ticket);
    const auto made = client.Call(calls::PlayerRegister{kEmail, kNumber, ticket, "Asha"});
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->NewlyCreated);
    ASSERT_FALSE(made->DeviceCredential.empty());
    secrets.push_back(made->DeviceCredential);
    const auto data = client.Call(calls::PlayerGetUserData{made->SessionTicket, ""});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->at("MobileNumber").Value, kNumber);
    // The registration above used up the ticket, so repeating the same call fails on the ticket.
    EXPECT_EQ(Refusal(calls::PlayerRegister{kEmail, kNumber, ticket, "Asha"}),
              "The registration ticket is not valid; request a new code");

    const auto byDevice = client.Call(calls::PlayerLoginWithDevice{made->DeviceCredential});
    ASSERT_TRUE(byDevice);
    EXPECT_EQ(byDevice->PlayFabId, made->PlayFabId);
    // Revoking ends only the credential: the account stays, and the sign-ins below still reach the
    // same PlayFabId.
    EXPECT_TRUE(client.Call(calls::PlayerRevokeDevice{made->DeviceCredential}));
    EXPECT_EQ(Refusal(calls::PlayerLoginWithDevice{made->DeviceCredential}), "The device credential is not valid");

    const auto byTicket = client.Call(calls::PlayerLoginWithMobileTicket{kNumber, Ticket()});
    ASSERT_TRUE(byTicket);
    EXPECT_EQ(byTicket->PlayFabId, made->PlayFabId);

    // The number doesn't serve as a password, and this attempt counts as a failure for the
    // throttle further down.
    EXPECT_EQ(Refusal(calls::PlayerLoginWithEmail{kEmail, kNumber}), PlayerStore::kBadEmailLogin);
    EXPECT_EQ(Refusal(calls::PlayerSendRecoveryEmail{"nobody@example.com"}), PlayerStore::kNoAccountForEmail);
    ASSERT_TRUE(client.Call(calls::PlayerSendRecoveryEmail{kEmail}));
    // The mail is written by the node, not by the pages, and the token is read from the file as a
    // player would take it from the mail. The size is asserted because the reset below is
    // pointless without a token.
    const std::string token = testing::LastResetTokenFor(folder.Path() + "/mail-outbox.txt", kEmail);
    ASSERT_EQ(token.size(), 64u) << "the node's mail outbox is in its data folder";
    secrets.push_back(token);
    HttpRequest reset;
    reset.method = "POST";
    reset.path = std::string(RegistrationPages::kResetPath);
    // In a form body a plus sign is a blank, so the password set here is "new secret", as the
    // sign-in below spells it.
    reset.body = "token=" + token + "&password=new+secret&password2=new+secret";
    EXPECT_EQ(pages->Handle(reset).status, 200);
    secrets.push_back("new secret");
    const auto byEmail = client.Call(calls::PlayerLoginWithEmail{kEmail, "new secret"});
    ASSERT_TRUE(byEmail);
    EXPECT_EQ(byEmail->PlayFabId, made->PlayFabId);
    EXPECT_FALSE(byEmail->DeviceCredential.empty());
    secrets.push_back(byEmail->DeviceCredential);

    // The wallet of a number's account starts with the guest's coins.
    ASSERT_TRUE(client.Call(calls::WalletBind{byEmail->SessionTicket}));
    const auto balance = client.Call(calls::WalletReadBalance{byEmail->SessionTicket});
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->coins, StaticStrings::initCoinsCountGuest);
    // Its row carries the number a cash-out is paid to, the address and the name it plays under.
    SystemRandom keys;
    // A second store over the same wallet storage, used to read the row directly, since the calls
    // above return only the balance.
    wallet::WalletStore walletRows(storage.wallet, keys);
    const std::vector<wallet::PlayerRow> rows = walletRows.PlayerRows(made->PlayFabId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mobile, kNumber);
    EXPECT_EQ(rows[0].email, kEmail);
    EXPECT_EQ(rows[0].nickname, "Asha");

    // Guesses from this connection's address hold it back, whatever the address tried: with
    // the two failures above (the number as password, the revoked credential), three more.
    for (int i = 0; i < LoginThrottle::kFailuresAllowed - 2; ++i) {
        EXPECT_EQ(Refusal(calls::PlayerLoginWithEmail{"guess" + std::to_string(i) + "@example.com", "x"}),
                  PlayerStore::kBadEmailLogin);
    }
    // The password is right, so only the throttle can refuse. The successful sign-ins in between
    // haven't cleared the failures: with a limit of five, the two earlier ones and three guesses
    // reach it. Any further failing sign-in added above would shift this count.
    EXPECT_EQ(Refusal(calls::PlayerLoginWithEmail{kEmail, "new secret"}), LoginThrottle::kRefusal);

    // Stopped before the log is read, so that the lines written while stopping are searched too.
    node->Stop();
    for (const std::string& line : log->Lines()) {
        for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << "a secret in the log";
    }
    // Shows that the mail was logged at all, with the address masked; the search for the full
    // address above would also pass on an empty log.
    EXPECT_TRUE(log->Contains("Mail to a***@example.com queued"));
}

TEST_F(PlayerAccountOperations, WithoutAVerifierFacebookIsRefusedAndWithOneItsAccountStartsWithItsCoins) {
    Start(false);
    const auto guest = client.Call(calls::PlayerLoginWithCustomId{"device-1", true});
    ASSERT_TRUE(guest);
    EXPECT_EQ(Refusal(calls::PlayerLoginWithFacebook{"fb-token", true}), PlayerStore::kFacebookUnavailable);
    EXPECT_EQ(Refusal(calls::PlayerLinkFacebook{guest->SessionTicket, "fb-token", true}),
              PlayerStore::kFacebookUnavailable);
    // The rest of the test uses a node of its own, so the fixture's node ends here and TearDown
    // finds null.
    node->Stop();
    node.reset();

    testing::ScratchFolder other;
    NodeOptions options;
    options.log = std::make_shared<NullLog>();
    options.dataFolder = other.Path();
    auto verifier = std::make_shared<ScriptedFacebookVerifier>();
    // The token stands for the Facebook account fb-1, so each later call with "fb-token" concerns
    // that same account.
    verifier->Accept("fb-token", {"fb-1", "Asha F", ""});
    options.facebook = verifier;
    ServiceNode withFacebook(options, EmbeddedStorage(other.Path() + "/data"));
    std::string error;
    ASSERT_TRUE(withFacebook.Start(error)) << error;
    WireTestClient second;
    ASSERT_TRUE(second.Connect(withFacebook.Port())) << second.Error();
    const auto made = second.Call(calls::PlayerLoginWithFacebook{"fb-token", true});
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->NewlyCreated);
    // Unlike registration and sign-in by email, a Facebook sign-in hands out no device credential.
    EXPECT_TRUE(made->DeviceCredential.empty());
    ASSERT_TRUE(second.Call(calls::WalletBind{made->SessionTicket}));
    const auto balance = second.Call(calls::WalletReadBalance{made->SessionTicket});
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->coins, StaticStrings::initCoinsCountFacebook);

    const auto linking = second.Call(calls::PlayerLoginWithCustomId{"device-2", true});
    ASSERT_TRUE(linking);
    std::string code;
    // fb-1 already belongs to the player made above. With false the link is refused and stays
    // where it is; with true it moves to the second player.
    EXPECT_FALSE(second.Call(calls::PlayerLinkFacebook{linking->SessionTicket, "fb-token", false}, &code));
    EXPECT_EQ(code, wire_error::kRefused);
    EXPECT_TRUE(second.Call(calls::PlayerLinkFacebook{linking->SessionTicket, "fb-token", true}));
    // The false asks for no new account, so success means that fb-1 is still linked, and the id
    // shows to whom: the guest of device-2, no longer the first player.
    const auto moved = second.Call(calls::PlayerLoginWithFacebook{"fb-token", false});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->PlayFabId, linking->PlayFabId);
    // A bad session ticket gives kNotSignedIn, not kRefused, so the code is read here directly and
    // not through Refusal.
    EXPECT_FALSE(second.Call(calls::PlayerLinkFacebook{"not a ticket", "fb-token", true}, &code));
    EXPECT_EQ(code, wire_error::kNotSignedIn);
    // TearDown stops only the fixture's node, so this local one is stopped here.
    withFacebook.Stop();
}

}  // namespace
}  // namespace tavorin::server
