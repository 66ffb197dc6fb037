// What the client's wallet hands the wallet port: each change with its reason and its room,
// the same after a restart from the outbox file, and an outbox file of the earlier format.

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "wallet/ClientWallet.h"
#include "wallet/MatchCoinWallet.h"
#include "wallet/WalletService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

constexpr const char* kPlayer = "A1B2C3D4E5F60718";

// A wallet that keeps every list of changes it is sent. Reachable: it answers on a later step
// that each was applied and that the balance is `coins`; unreachable: every call fails.
class RecordingWallet final : public WalletService {
public:
    explicit RecordingWallet(Scheduler& scheduler) : scheduler_(scheduler) {}

    // `coins` is read when the answer runs, not when the balance is asked for, so a test may still
    // change it in between.
    void ReadBalance(const wallet::WalletIdentity&, std::function<void(const Balance&)> done, Failed failed) override {
        Answer([this, done] { done(Balance{true, coins, false}); }, std::move(failed));
    }
    // The list is noted before the answer and also when the wallet is unreachable, so repeated
    // tries show up in `sent` as further lists.
    void ApplyChanges(const std::vector<WalletChange>& changes, std::function<void(const ChangeResult&)> done,
                      Failed failed) override {
        sent.push_back(changes);
        ChangeResult result;
        for (const WalletChange& change : changes) result.applied.push_back(change.id);
        Answer([done, result] { done(result); }, std::move(failed));
    }
    void Bind(const wallet::WalletIdentity&, std::int64_t, std::function<void(bool)> done, Failed failed) override {
        Answer([done] { if (done) done(false); }, std::move(failed));
    }
    // The callback for a refusal is dropped: this wallet either accepts a cash-out or cannot be
    // reached.
    void Cashout(const wallet::WalletIdentity&, std::int64_t, wallet::Paise, std::function<void()> done,
                 std::function<void(const std::string&)>, Failed failed) override {
        Answer([done] { if (done) done(); }, std::move(failed));
    }
    void CreditPayments(const std::string&, int, std::function<void(std::int64_t)> done, Failed failed) override {
        Answer([done] { done(0); }, std::move(failed));
    }

    // Every change sent so far, in order, each once.
    std::vector<WalletChange> Distinct() const {
        std::vector<WalletChange> all;
        for (const auto& list : sent) {
            for (const WalletChange& change : list) {
                // A change that is sent again keeps its id, so the id tells a repeat from a new
                // change of the same amount.
                if (std::none_of(all.begin(), all.end(), [&](const WalletChange& c) { return c.id == change.id; })) {
                    all.push_back(change);
                }
            }
        }
        return all;
    }

    // Looked at when a call is made; see Answer.
    bool reachable = true;
    std::int64_t coins = 500;
    std::vector<std::vector<WalletChange>> sent;

private:
    // Fixes success or failure at the time of the call, so switching `reachable` later does not
    // alter a call already under way. Going through the scheduler keeps the answer out of the
    // caller's own stack, as with a real server.
    void Answer(std::function<void()> answer, Failed failed) {
        const bool up = reachable;
        scheduler_.After(0, [up, answer = std::move(answer), failed = std::move(failed)] {
            if (up) {
                answer();
            } else if (failed) {
                failed("the wallet cannot be reached");
            }
        });
    }
    Scheduler& scheduler_;
};

// One start of the client: its session, record and wallet component over `service`.
struct ClientStart {
    // The record and the player id are set before Start, which loads the outbox and begins to work
    // for that player. `outbox` belongs to the test, so that it outlives this start and can be
    // given to the next.
    ClientStart(ManualClock& clock, WalletService& service, DurableText& outbox, std::int64_t coins) {
        session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", std::to_string(coins)}});
        wallet = std::make_unique<ClientWallet>(
            ClientWallet::Ports{service, clock, session, playerData, log, ids, &outbox});
        wallet->Player_Playfab_id = kPlayer;
        wallet->Start();
    }
    SystemRandom ids;
    PlayerSession session;
    SilentPlayerBackend backend;
    MemoryLog log;
    PlayerDataService playerData{session, backend, log, [] { return std::int64_t{0}; }};
    // Declared last and so destroyed first, while the session, log and other ports it refers to
    // still exist.
    std::unique_ptr<ClientWallet> wallet;
};

TEST(ClientWalletPort, EachChangeCarriesItsReasonAndRoomAlsoAfterARestartFromTheOutbox) {
    ManualClock clock;
    RecordingWallet service(clock);
    MemoryDurableText outbox;
    service.reachable = false;
    std::vector<WalletChange> made;
    {
        ClientStart first(clock, service, outbox, 500);
        clock.Advance(0.1);
        MatchCoinWallet match(*first.wallet);
        // The fields are the reason, the change, the balance after it and the room: 500 - 50 =
        // 450, and below 450 + 90 = 540. As in a match, the record is written separately after the
        // wallet has been told.
        match.UpdateScore({CoinWallet::Reason::EntryFee, -50, 450, "R-7"});
        first.playerData.UpdateUserData({{"Coins", "450"}});
        match.UpdateScore({CoinWallet::Reason::Prize, 90, 540, "R-7"});
        first.playerData.UpdateUserData({{"Coins", "540"}});
        // This change goes straight to the wallet and belongs to no room, which is why its room is
        // expected empty below.
        ASSERT_TRUE(first.wallet->ChangeCoins(1000000, wallet_reason::kNameGrant));
        clock.Advance(ClientWallet::kFirstRetryPause * 2);  // sent again after the first failure
        // Repeated tries are folded together by id, so three changes stay three however often they
        // were sent.
        made = service.Distinct();
        ASSERT_EQ(made.size(), 3u);
        EXPECT_EQ(made[0].reason, "entry-fee");
        EXPECT_EQ(made[0].room, "R-7");
        EXPECT_EQ(made[0].amount, -50);
        EXPECT_EQ(made[1].reason, "prize");
        EXPECT_EQ(made[1].room, "R-7");
        EXPECT_EQ(made[2].reason, "name-grant");
        EXPECT_EQ(made[2].room, "");
        for (const WalletChange& change : made) EXPECT_EQ(change.playFabId, kPlayer);
    }
    // The next start sends the same changes, reasons and rooms from the file, and confirms them.
    service.sent.clear();
    service.reachable = true;
    // The balance with all three changes in it: 500 - 50 + 90 + 1000000 = 1000540. The second
    // start's record begins with the same figure, so no difference from it can hide a change
    // applied twice.
    service.coins = 1000540;
    ClientStart second(clock, service, outbox, 1000540);
    clock.Advance(0.2);
    // `made` was copied before the first client went away, so this compares what was sent before
    // and after the restart.
    EXPECT_EQ(service.Distinct(), made);
    EXPECT_EQ(second.wallet->PendingChanges(), 0u);
    // Confirmed changes leave the stored text, so a third start would send nothing.
    EXPECT_EQ(outbox.text, "");
}

TEST(ClientWalletPort, AnOutboxOfTheEarlierFourFieldsLoadsAndItsChangesGoWithoutAReason) {
    ManualClock clock;
    RecordingWallet service(clock);
    MemoryDurableText outbox;
    // The earlier line has the word "change", the id, the player and the amount, separated by
    // tabs, and lacks the reason and the room.
    outbox.text = std::string("change\told-1\t") + kPlayer + "\t-50\nchange\told-2\t" + kPlayer + "\t90\n";
    // What the service reports once both changes are in: 500 - 50 + 90 = 540.
    service.coins = 540;
    ClientStart run(clock, service, outbox, 500);
    // Checked before the clock moves: Start itself has loaded the file, and the sum is -50 + 90 =
    // 40.
    EXPECT_EQ(run.wallet->PendingChanges(), 2u);
    EXPECT_EQ(run.wallet->PendingSum(), 40);
    clock.Advance(0.2);
    const std::vector<WalletChange> sent = service.Distinct();
    // The ids from the file are kept, and the two missing fields become empty texts.
    EXPECT_EQ(sent, (std::vector<WalletChange>{{"old-1", kPlayer, -50, "", ""}, {"old-2", kPlayer, 90, "", ""}}));
    EXPECT_EQ(run.wallet->PendingChanges(), 0u);
    // The record started at 500 and ends at the service's balance.
    EXPECT_EQ(*run.session.myPlayerData.GetCoins(), 540);
}

}  // namespace
}  // namespace tavorin
