// The services' checks of coin changes, on every SQL driver of the run: the match ledger
// follows real rooms of a room hub, fed with the game's own event contents, takes the places
// as the match referee reports them (Placed), and the wallet gate holds each change against
// what the ledger wrote.

#include "rules/MatchEvents.h"
#include "online/PlayFabManager.h"
#include "platform/Random.h"
#include "services/MatchLedger.h"
#include "services/WalletGate.h"
#include "protocol/WalletReasons.h"
#include "tests/support/SqlTestSupport.h"
#include "tests/support/TokenHub.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using sql::testing::ScratchDatabase;
using wallet::MatchLedger;
using wallet::WalletGate;

// The tests play rooms on a hub, let the ledger write what it saw to a scratch database, and put
// coin changes to the gate, which judges them by those records. The ledger writes through a queue,
// so a test that depends on a match calls Written before it asks the gate. A change ends in one of
// three ways: applied, refused with a reason, or put off by a WalletNotYet exception. Cash-outs,
// payments, new wallets, rewards and shop packs need no room and go straight to the gate. Two
// plain tests check the fee and prize sums without a database.
constexpr const char* kVersion = "1.4";

// The fee is not a property of its own: it is part of the matchmaking value under "m", and
// MatchLedger::FeeOf reads it back from there.
RoomOptions PublicTable(MyGameMode mode, MyGameType type, int fee, int maxPlayers) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.customProperties = {{"m", MatchmakingValue(mode, type, fee)}, {"bt", std::string("4,1;2.1,2.2")}, {"fp", 0}};
    options.lobbyProperties = {"m", "v"};
    return options;
}

// A private room has no "m" value. Its fee stands as decimal text under "pc", and FeeOf gives no
// fee for a room that carries both properties.
RoomOptions PrivateRoom(int fee) {
    RoomOptions options;
    options.maxPlayers = 4;
    options.customProperties = {{"pc", std::to_string(fee)}};
    options.lobbyProperties = {"pc"};
    return options;
}

// Each test gets a new database with four players of 1000 coins each. The gate and the ledger
// share no object but the key source: what the ledger knows reaches the gate through the database.
class WalletChecks : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The skip comes before anything is built. GoogleTest still runs TearDown after it, which
        // then resets pointers that are null.
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        db = std::make_unique<ScratchDatabase>(GetParam());
        const auto connect = [this] { return db->Connect(); };
        store = std::make_unique<wallet::WalletStore>(connect, keys);
        store->ApplySchema();
        // The clock lambda reads the fixture's now at each call, so a test moves the gate's time
        // by adding to now and has no need to sleep.
        gate = std::make_unique<WalletGate>(*store, settings, [this] { return now; });
        ledger = std::make_unique<MatchLedger>(connect, keys);
        world = std::make_unique<testing::TokenHub>();
        // The hub is given a bare pointer and does not own the ledger, so the ledger has to
        // outlive the hub. TearDown resets the world first for that reason.
        world->hub.SetObserver(ledger.get());
        for (const char* player : {"ana", "ben", "cara", "dan"}) {
            // The player's initial makes each number different: ana gets 90000000a0, which the
            // cash-out test expects to find as the number to pay.
            store->RegisterNewUser({player, player, "", std::string("90000000") + player[0] + "0"}, "", 1000);
        }
    }
    void TearDown() override {
        // The hub tells the observer of the sessions it closes as it goes.
        world.reset();
        ledger.reset();
    }

    RoomHub& hub() { return world->hub; }
    // A session of `player`, connected.
    RoomHub::SessionId Online(const std::string& player) {
        // The messages to the session are dropped, because these tests judge the database and the
        // gate's answers and not what a client is told.
        const RoomHub::SessionId id = hub().OpenSession([](RoomMessage) {});
        // EXPECT and not ASSERT, here and in the helpers below: an ASSERT returns without a value,
        // so it does not compile in a function that returns a session id.
        EXPECT_TRUE(hub().Connect(id, {player, player, world->issued[player]}, kVersion, player));
        return id;
    }
    // The player who creates the room is its master, and the returned session is the one that
    // later closes the room and sends the start event.
    RoomHub::SessionId Host(const std::string& player, const std::string& room, const RoomOptions& options) {
        const RoomHub::SessionId id = Online(player);
        EXPECT_TRUE(hub().JoinLobby(id));
        EXPECT_TRUE(hub().CreateRoom(id, room, options)) << room;
        return id;
    }
    RoomHub::SessionId Guest(const std::string& player, const std::string& room) {
        const RoomHub::SessionId id = Online(player);
        EXPECT_TRUE(hub().JoinRoom(id, room)) << player;
        return id;
    }
    // Checks only that the hub took the event. What the ledger made of it shows later, in how the
    // gate answers.
    void Send(RoomHub::SessionId session, EnumPhoton code, const RoomProperty& content = {}) {
        EXPECT_TRUE(hub().RaiseEvent(session, Code(code), content));
    }
    // Ana hosts a two-player table of fee 50 that Ben joins, and starts it.
    std::pair<RoomHub::SessionId, RoomHub::SessionId> TwoPlayerMatch(const std::string& room) {
        const auto ana = Host("ana", room, PublicTable(MyGameMode::Classic, MyGameType::TwoPlayer, 50, 2));
        const auto ben = Guest("ben", room);
        StartMatch(ana);
        return {ana, ben};
    }
    // The master closes the room and starts the match.
    void StartMatch(RoomHub::SessionId master) {
        EXPECT_TRUE(hub().SetRoomOpen(master, false));
        Send(master, EnumPhoton::StartGame);
    }
    // The referee's board placed `player` at `place` in `room`.
    void Placed(const std::string& room, const std::string& player, int place = 1) {
        // Goes to the ledger directly and not through the hub. The version must be the one the
        // sessions connected with, as it is passed along with the room's name to say which room is
        // meant.
        ledger->OnPlaced(kVersion, room, player, place);
    }
    // The ledger's writes so far are in the database.
    void Written() { ASSERT_TRUE(ledger->AwaitWritten(ledger->Queued(), std::chrono::seconds(10))); }

    // The sum runs over all wallet rows of the player, since one player can have several. When
    // there is no sum the result is -1, which no test can mistake for an empty wallet.
    std::int64_t Coins(const std::string& player) { return store->SumCoins(player).value_or(-1); }
    // Applies one change for `player` and says whether it went through.
    bool Apply(const std::string& player, const WalletGate::Change& change, std::string* why = nullptr) {
        // A change that has to wait makes ApplyChanges throw, so Apply returns only for a final
        // answer. Tests that expect a wait call the gate themselves inside EXPECT_THROW.
        const WalletGate::ChangeResult result = gate->ApplyChanges(player, {change});
        // The text is written only on a refusal. After an applied change the caller's string still
        // holds what it held before.
        if (why && !result.refused.empty()) *why = result.refused.front().why;
        return result.applied.size() == 1;
    }
    // Each call makes a new change id. To send the same change again, a test must keep the
    // returned Change in a variable, since a second call would be a second payment.
    WalletGate::Change Fee(const std::string& room, std::int64_t amount = -50) {
        return {NewId(), amount, std::string(wallet_reason::kEntryFee), room};
    }
    // The default of 90 fits a two-player table of fee 50: 50 less a tenth is 45, times two seats.
    WalletGate::Change Prize(const std::string& room, std::int64_t amount = 90) {
        return {NewId(), amount, std::string(wallet_reason::kPrize), room};
    }
    std::string NewId() { return MakeUuidV4(keys); }

    SystemRandom keys;
    // The gate sees later edits of this object: the display-name test sets a field after SetUp has
    // built the gate and expects the grant to be paid from then on.
    DeploymentSettings settings;
    std::int64_t now = WalletGate::SystemSeconds();  // the gate's clock; the ledger notes real time
    // Members are destroyed in reverse order, so the database, declared before the store, gate,
    // ledger and world, goes after all of them.
    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<wallet::WalletStore> store;
    std::unique_ptr<WalletGate> gate;
    std::unique_ptr<MatchLedger> ledger;
    std::unique_ptr<testing::TokenHub> world;
};

// The driver's name becomes the end of each test's name. GoogleTest takes only letters, digits and
// underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Drivers, WalletChecks, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

// Ana and Ben played "won" (fee 50, Ana finished first); Ana and Ben sit at "open", started and
// not finished. Each case is a few changes from there, with what each one does and the coins
// each player has gained or lost at the end.
TEST_P(WalletChecks, EachChangeIsHeldAgainstWhatTheLedgerSaw) {
    struct Step {
        std::string player;
        std::string reason;
        std::int64_t amount;
        std::string room;
        bool applied;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // The net of the applied steps only. For "the prize, right" it is -50 + 90 = 40, while a
        // refused step must leave the balance as it was.
        std::int64_t ana;  // coins gained
        std::int64_t ben;
    };
    const std::string fee(wallet_reason::kEntryFee);
    const std::string prize(wallet_reason::kPrize);
    const std::vector<Case> cases{
        {"own entry fee", {{"ana", fee, -50, "won", true}}, -50, 0},
        {"a player without a seat there", {{"cara", fee, -50, "won", false}}, 0, 0},
        {"the fee of a room not seen", {{"ana", fee, -50, "elsewhere", false}}, 0, 0},
        {"the fee twice", {{"ben", fee, -50, "won", true}, {"ben", fee, -50, "won", false}}, 0, -50},
        {"a wrong fee", {{"ana", fee, -40, "won", false}, {"ana", fee, 50, "won", false}}, 0, 0},
        {"the prize, right", {{"ana", fee, -50, "won", true}, {"ana", prize, 90, "won", true}}, 40, 0},
        {"the prize for a loser", {{"ben", fee, -50, "won", true}, {"ben", prize, 90, "won", false}}, 0, -50},
        {"the prize twice",
         {{"ana", fee, -50, "won", true}, {"ana", prize, 90, "won", true}, {"ana", prize, 90, "won", false}}, 40, 0},
        {"a wrong prize", {{"ana", fee, -50, "won", true}, {"ana", prize, 100, "won", false}}, -50, 0},
        {"an unknown reason", {{"ana", "bonus", 10, "won", false}}, 0, 0},
        {"no reason (an outbox of before reasons)", {{"ana", "", -50, "won", false}}, 0, 0},
        {"the display-name grant while it is off",
         {{"ana", std::string(wallet_reason::kNameGrant), StaticStrings::addCoinsHackAmount, "", false}}, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rooms of their own for each case: nothing paid in one case counts in another.
        const std::string won = "won-" + std::to_string(n);
        const std::string open = "open-" + std::to_string(n);
        ++n;
        TwoPlayerMatch(won);
        Placed(won, "ana");
        TwoPlayerMatch(open);
        // The ledger writes in the background. Without this wait the gate could look before the
        // seats and the place are stored, and give another answer than the table expects.
        Written();
        // Balances carry over from case to case, so each case is measured as a difference from
        // here and not against 1000.
        const std::int64_t anaBefore = Coins("ana");
        const std::int64_t benBefore = Coins("ben");
        for (const Step& step : c.steps) {
            // "won" and "open" stand for this round's rooms. Other names, such as "elsewhere" or
            // the empty one of the grant, go to the gate as they are.
            const std::string room = step.room == "won" ? won : step.room == "open" ? open : step.room;
            std::string why;
            EXPECT_EQ(Apply(step.player, {NewId(), step.amount, step.reason, room}, &why), step.applied)
                << step.player << " " << step.reason << " " << step.amount << ": " << why;
            if (!step.applied) EXPECT_FALSE(why.empty());
        }
        EXPECT_EQ(Coins("ana") - anaBefore, c.ana);
        EXPECT_EQ(Coins("ben") - benBefore, c.ben);
        // Cara's only step is refused, so her balance must stay at its first value through all the
        // cases.
        EXPECT_EQ(Coins("cara"), 1000);
    }
}

// The finish travels on the room's connection and the prize on the wallet's: a prize that comes
// first waits for the finish (the client sends it again), and only for a while.
TEST_P(WalletChecks, APrizeClaimedBeforeTheFinishIsRecordedWaitsForItForAWhile) {
    const auto [ana, ben] = TwoPlayerMatch("r");
    Written();
    EXPECT_TRUE(Apply("ana", Fee("r")));
    EXPECT_TRUE(Apply("ben", Fee("r")));
    // Kept in a variable so that the same id can be sent twice. Being put off must not use up the
    // id, or the second sending below would pay nothing.
    const WalletGate::Change prize = Prize("r");
    EXPECT_THROW(gate->ApplyChanges("ana", {prize}), wallet::WalletNotYet);
    // While no first place is recorded the gate cannot tell a winner from a loser, so Ben's claim
    // is put off just like Ana's and not refused.
    EXPECT_THROW(gate->ApplyChanges("ben", {Prize("r")}), wallet::WalletNotYet) << "nobody has won it yet";
    EXPECT_EQ(Coins("ana"), 950);
    Placed("r", "ana");
    Written();
    EXPECT_TRUE(Apply("ana", prize)) << "the same change, sent again";
    EXPECT_EQ(Coins("ana"), 1040);
    std::string why;
    EXPECT_FALSE(Apply("ben", Prize("r"), &why)) << "decided now: Ben did not finish first";
    EXPECT_FALSE(why.empty());

    // A room that never finishes: the claim is refused for good once the wait is over.
    TwoPlayerMatch("never");
    Written();
    EXPECT_THROW(gate->ApplyChanges("ana", {Prize("never")}), wallet::WalletNotYet);
    // Moves only the gate's clock, to one second past the wait. The claim that was put off a
    // moment ago now gets a final refusal.
    now += WalletGate::kFinishWaitSeconds + 1;
    EXPECT_FALSE(Apply("ana", Prize("never"), &why));
    EXPECT_EQ(Coins("ana"), 1040);
}

// The prize is the table's fees: a winner must have paid its own. The fee travels first but
// may still be on its way, so for a while the prize waits for it.
TEST_P(WalletChecks, APrizeWaitsForTheWinnersOwnFeeAndWithoutItIsRefused) {
    TwoPlayerMatch("paid");
    Placed("paid", "ana");
    // The second room differs from the first only in that Ana never pays its fee. Both have her as
    // the recorded winner, so the finish cannot be what holds the prize back.
    TwoPlayerMatch("unpaid");
    Placed("unpaid", "ana");
    Written();
    const WalletGate::Change prize = Prize("paid");
    EXPECT_THROW(gate->ApplyChanges("ana", {prize}), wallet::WalletNotYet);
    EXPECT_TRUE(Apply("ana", Fee("paid")));
    EXPECT_TRUE(Apply("ana", prize)) << "the same change, after the fee";
    EXPECT_EQ(Coins("ana"), 1000 - 50 + 90);

    EXPECT_THROW(gate->ApplyChanges("ana", {Prize("unpaid")}), wallet::WalletNotYet);
    now += WalletGate::kFinishWaitSeconds + 1;
    std::string why;
    EXPECT_FALSE(Apply("ana", Prize("unpaid"), &why));
    // Pins the cause of the refusal: the missing fee, and not some other check that would refuse
    // the prize as well.
    EXPECT_NE(why.find("entry fee"), std::string::npos) << why;
    EXPECT_EQ(Coins("ana"), 1000 - 50 + 90);
}

TEST_P(WalletChecks, AChangeSentAgainUnderItsIdIsAppliedOnceAndItsReasonIsRecorded) {
    TwoPlayerMatch("r");
    Written();
    const WalletGate::Change fee = Fee("r");
    EXPECT_TRUE(Apply("ana", fee));
    EXPECT_TRUE(Apply("ana", fee)) << "a retry after a lost answer is answered as applied";
    EXPECT_EQ(Coins("ana"), 950);
    // The change was sent twice, yet there must be one row under its id. A retry that wrote its
    // reason again would show up here.
    const sql::Result recorded = db->Main().Execute(
        "SELECT reason, room_name FROM wallet_change_reasons WHERE change_id = ?", {sql::Value{fee.id}});
    ASSERT_EQ(recorded.Size(), 1u);
    // The stored text is written out instead of using kEntryFee, so a changed constant, which
    // would no longer match rows already stored, fails here.
    EXPECT_EQ(recorded.At(0).Text("reason"), "entry-fee");
    EXPECT_EQ(recorded.At(0).Text("room_name"), "r");
}

TEST_P(WalletChecks, OnlyTheFirstPlaceOfTheBoardWinsAndAFinishOnTheWireClaimsNothing) {
    const auto [ana, ben] = TwoPlayerMatch("r");
    Written();
    EXPECT_TRUE(Apply("ana", Fee("r")));
    EXPECT_TRUE(Apply("ben", Fee("r")));
    // The event comes from a player's own session, so the ledger must not take it as a result. The
    // prize is still put off below, which shows that no winner was recorded.
    Send(ana, EnumPhoton::FinishedGame, EncodeFinishedGame("ana"));  // a claim, not a place
    Placed("r", "ana", 2);
    Written();
    EXPECT_THROW(gate->ApplyChanges("ana", {Prize("r")}), wallet::WalletNotYet) << "no first place yet";
    Placed("r", "ben");
    Placed("r", "ana");  // a first place told twice: the first one stands
    Written();
    EXPECT_FALSE(Apply("ana", Prize("r")));
    EXPECT_TRUE(Apply("ben", Prize("r")));
    EXPECT_EQ(Coins("ben"), 1040);

    // A bot placed first: no player is paid.
    TwoPlayerMatch("bot-won");
    // A bot in first place still decides the room. The claims below are therefore refused at once
    // and not put off, even Ben's, who has not paid this room's fee.
    Placed("bot-won", "_BOT0");
    Written();
    EXPECT_TRUE(Apply("ana", Fee("bot-won")));
    EXPECT_FALSE(Apply("ana", Prize("bot-won")));
    EXPECT_FALSE(Apply("ben", Prize("bot-won")));
    EXPECT_EQ(Coins("ana"), 1000 - 50 - 50) << "two fees paid, no prize won";
}

TEST_P(WalletChecks, ThePrizeCountsTheSeatsAtTheStartBotsIncluded) {
    // A four-player table that Ana plays against bots: the master fills it with them.
    const auto alone = Host("ana", "bots", PublicTable(MyGameMode::Quick, MyGameType::FourPlayer, 50, 4));
    EXPECT_TRUE(hub().SetRoomOpen(alone, false));
    Send(alone, EnumPhoton::StartWithBots);
    Placed("bots", "ana");
    // A private room of fee 20 with three players, started by its owner.
    const auto owner = Host("ben", "04512345", PrivateRoom(20));
    Guest("cara", "04512345");
    Guest("dan", "04512345");
    Send(owner, EnumPhoton::BeginPrivateGame);
    Placed("04512345", "ben");
    Written();
    EXPECT_TRUE(Apply("ana", Fee("bots")));
    // One human sits at the table, but a prize worked out for one seat is refused. The bots fill
    // it to four seats, so the right sum is 45 * 4 = 180.
    EXPECT_FALSE(Apply("ana", Prize("bots", MatchLedger::PrizeOf(50, 1))));
    EXPECT_TRUE(Apply("ana", Prize("bots", 180)));
    EXPECT_TRUE(Apply("cara", Fee("04512345", -20)));
    EXPECT_TRUE(Apply("ben", Fee("04512345", -20)));
    // Three seats of fee 20 make 18 * 3 = 54. Dan has not paid, and the prize still goes through:
    // the gate asks for the winner's own fee and counts seats, not payments.
    EXPECT_TRUE(Apply("ben", Prize("04512345", 54)));
}

TEST_P(WalletChecks, APracticeTablePlaysForNothingAndALeaverBeforeTheStartHasNoSeat) {
    const auto ana = Host("ana", "practice", PublicTable(MyGameMode::Quick, MyGameType::Practice, 20, 2));
    const auto ben = Guest("ben", "practice");
    Send(ana, EnumPhoton::StartGame);
    Placed("practice", "ana");
    const auto host = Host("cara", "table", PublicTable(MyGameMode::Classic, MyGameType::TwoPlayer, 50, 2));
    const auto leaver = Guest("dan", "table");
    // Dan leaves before the start event is sent. The seats are those taken at the start, so he can
    // neither owe nor pay a fee here, while Cara can.
    EXPECT_TRUE(hub().LeaveRoom(leaver));
    Send(host, EnumPhoton::ReadyToPlay, EncodeReadyToPlay());
    Written();
    // Ben does have a seat in this room. His payment is refused because a practice table has a fee
    // of 0, whatever number its matchmaking value holds.
    EXPECT_FALSE(Apply("ben", Fee("practice", -20)));
    EXPECT_FALSE(Apply("ana", Prize("practice", MatchLedger::PrizeOf(20, 2))));
    EXPECT_FALSE(Apply("dan", Fee("table")));
    EXPECT_TRUE(Apply("cara", Fee("table")));
    (void)ben;
}

TEST_P(WalletChecks, TheLedgerIsReadFromTheDatabaseByANodeThatDidNotSeeTheRoom) {
    TwoPlayerMatch("r");
    Placed("r", "ana");
    Written();
    // Another node's store and gate over the same database, after this hub and ledger are gone.
    world.reset();
    ledger.reset();
    wallet::WalletStore otherStore([this] { return db->Connect(); }, keys);
    WalletGate other(otherStore, settings);
    // Fee and prize travel in one call, in that order. Both are applied, so the prize check
    // already counts the fee that stands before it in the same list.
    const auto result = other.ApplyChanges("ana", {Fee("r"), Prize("r")});
    EXPECT_EQ(result.applied.size(), 2u);
    EXPECT_EQ(Coins("ana"), 1040);
}

TEST_P(WalletChecks, TheDisplayNameGrantIsGivenOnceOnlyWhileTheSettingIsSet) {
    settings.addCoinsHackString = "grant-word";
    const std::string grant(wallet_reason::kNameGrant);
    // The setting is on by now, so this refusal is about the amount. It does not use up the grant,
    // which is paid on the next line.
    EXPECT_FALSE(Apply("ana", {NewId(), 5, grant, ""}));
    EXPECT_TRUE(Apply("ana", {NewId(), StaticStrings::addCoinsHackAmount, grant, ""}));
    EXPECT_FALSE(Apply("ana", {NewId(), StaticStrings::addCoinsHackAmount, grant, ""}));
    // The limit of one grant holds for each player, so Ana's grant does not stand in the way of
    // Ben's.
    EXPECT_TRUE(Apply("ben", {NewId(), StaticStrings::addCoinsHackAmount, grant, ""}));
    EXPECT_EQ(Coins("ana"), 1000 + StaticStrings::addCoinsHackAmount);
}

TEST_P(WalletChecks, ACashOutGoesToTheWalletRowsNumberAtTheRateAndNeverPastTheBalance) {
    // A first cash-out keeps the free registration coins back: 400 taken pay for 390.
    const std::int64_t free = StaticStrings::initCoinsCountGuest;
    const std::int64_t rate = StaticStrings::cashoutPaisePerCoin;
    struct Case {
        const char* what;
        std::int64_t taken;
        wallet::Paise rupees;
    };
    // Each case breaks one rule and keeps the others as far as it can. The first, for example,
    // asks the right price for 1001 coins, 991 times the rate, so only the balance of 1000 speaks
    // against it.
    for (const Case& c : {Case{"more than the balance", 1001, (1001 - free) * rate},
                          Case{"a price of the client's own", 400, 100000},
                          Case{"rupees for the free coins too", 400, 400 * rate},
                          Case{"fewer than the minimum", free + StaticStrings::MinimumCashoutCoins - 1,
                               (StaticStrings::MinimumCashoutCoins - 1) * rate}}) {
        EXPECT_THROW(gate->Cashout("ana", c.taken, c.rupees), wallet::WalletRefusal) << c.what;
    }
    // A refused cash-out must leave no trace: no coins taken, no request pending, and the free
    // coins still to be held back from the first one that succeeds.
    EXPECT_EQ(Coins("ana"), 1000);
    EXPECT_TRUE(store->PendingCashouts().empty());
    gate->Cashout("ana", 400, (400 - free) * rate);
    EXPECT_EQ(Coins("ana"), 600);
    // From the second on, every coin taken is paid.
    EXPECT_THROW(gate->Cashout("ana", 100, (100 - free) * rate), wallet::WalletRefusal);
    gate->Cashout("ana", 100, 100 * rate);
    EXPECT_EQ(Coins("ana"), 500);
    // Two cash-outs of one player end up in a single pending entry, whose amount is their sum: 390
    // and 100 paid coins at the rate.
    const auto pending = store->PendingCashouts();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].mobile, "90000000a0");
    EXPECT_EQ(pending[0].amount, (390 + 100) * rate);
    EXPECT_THROW(gate->Cashout("eve", 100, 100 * rate), wallet::WalletRefusal) << "no wallet row";
}

TEST_P(WalletChecks, PaymentsAreCreditedOnceAndOnlyUnderTheCreditedMark) {
    store->RecordPayment("ana", 100);
    store->RecordPayment("ana", 250);
    store->RecordPayment("ben", 40);
    // Any mark but kCreditedMark is refused before a payment is touched, so the full 350 is still
    // there to be credited below.
    for (const int mark : {0, 1, 7}) EXPECT_THROW(gate->CreditPayments("ana", mark), wallet::WalletRefusal) << mark;
    EXPECT_EQ(Coins("ana"), 1000);
    EXPECT_EQ(gate->CreditPayments("ana", WalletGate::kCreditedMark), 350);
    // The first call marked both payments as credited, so a repeated call finds nothing and
    // returns 0 instead of failing.
    EXPECT_EQ(gate->CreditPayments("ana", WalletGate::kCreditedMark), 0);
    EXPECT_EQ(Coins("ana"), 1350);
    EXPECT_EQ(Coins("ben"), 1000);
}

TEST_P(WalletChecks, BindingChoosesTheStartingBalanceAndTheNameItself) {
    EXPECT_TRUE(gate->Bind({"eve", "Eve of the store", "", ""}));
    // A second Bind returns false and changes nothing: the row read below still has the first name
    // and the starting coins.
    EXPECT_FALSE(gate->Bind({"eve", "another", "", ""}));
    const auto rows = store->PlayerRows("eve");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].coins, StaticStrings::initCoinsCountGuest);
    EXPECT_EQ(rows[0].nickname, "Eve of the store");
    EXPECT_TRUE(rows[0].mobile.empty());
    const WalletGate::Balance balance = gate->ReadBalance("eve");
    EXPECT_TRUE(balance.hasRow);
    EXPECT_EQ(balance.coins, StaticStrings::initCoinsCountGuest);
    // hasRow tells a player without a wallet from one whose wallet is empty. Coins alone could
    // not.
    EXPECT_FALSE(gate->ReadBalance("nobody").hasRow);
}

TEST_P(WalletChecks, AFacebookAccountStartsWithTheFacebookBalance) {
    EXPECT_TRUE(gate->Bind({"fiona", "Fiona", "", ""}, true));
    EXPECT_TRUE(gate->Bind({"gus", "Gus", "gus@example.com", "9000000001"}, false));
    EXPECT_EQ(Coins("fiona"), StaticStrings::initCoinsCountFacebook);
    EXPECT_EQ(Coins("gus"), StaticStrings::initCoinsCountGuest);
    // A number's account: its row carries the number a cash-out is paid to.
    const auto rows = store->PlayerRows("gus");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mobile, "9000000001");
    EXPECT_EQ(rows[0].email, "gus@example.com");
}

// The link reward: its amount, only with a linked identity (as the player store has it), once
// per player and once per Facebook user, however the identity moves between accounts.
TEST_P(WalletChecks, TheFacebookLinkRewardIsPaidOncePerPlayerAndPerFacebookUser) {
    std::map<std::string, std::string> linked;  // player -> Facebook user
    // The lookup holds the map by reference, so linking and unlinking below takes effect at the
    // next change without building another gate.
    WalletGate withLinks(*store, settings, [this] { return now; }, [&linked](const std::string& player) {
        const auto found = linked.find(player);
        // The second arm names the optional type because nullopt and a plain string have no common
        // type for the conditional.
        return found == linked.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    const std::string reason(wallet_reason::kFacebookLink);
    const std::int64_t reward = StaticStrings::CoinsForLinkToFacebook;
    auto apply = [&](const std::string& player, std::int64_t amount) {
        return withLinks.ApplyChanges(player, {{NewId(), amount, reason, ""}}).applied.size() == 1;
    };
    EXPECT_FALSE(apply("ana", reward)) << "no identity linked";
    EXPECT_FALSE(gate->ApplyChanges("ana", {{NewId(), reward, reason, ""}}).applied.size() == 1)
        << "a gate that cannot see the player store knows of no link";
    linked["ana"] = "fb-1";
    EXPECT_FALSE(apply("ana", reward + 5)) << "not the reward's amount";
    EXPECT_TRUE(apply("ana", reward));
    EXPECT_FALSE(apply("ana", reward)) << "once per player";
    linked.erase("ana");
    linked["ben"] = "fb-1";
    // The reward is remembered under the Facebook user too. Ben has had none himself, but fb-1 was
    // already paid for through Ana, and unlinking her does not free it.
    EXPECT_FALSE(apply("ben", reward)) << "the same Facebook user moved to another account";
    linked["ben"] = "fb-2";
    EXPECT_TRUE(apply("ben", reward));
    EXPECT_EQ(Coins("ana"), 1000 + reward);
    EXPECT_EQ(Coins("ben"), 1000 + reward);
}

// The pack travels in the field that holds the room's name for fees and prizes. The id is a
// parameter, so a test can send one purchase twice.
WalletGate::Change Purchase(const std::string& id, std::int64_t amount, const std::string& pack) {
    return {id, amount, std::string(wallet_reason::kShopPurchase), pack};
}

// Ana has 1000 coins: the price of phrase pack 0 and of emoji set 0, exactly.
TEST_P(WalletChecks, AShopPurchaseIsThePacksExactPriceFromABalanceThatHoldsIt) {
    std::string why;
    EXPECT_TRUE(Apply("ana", Purchase(NewId(), -StaticStrings::chatPrices[0], "chat:0"), &why)) << why;
    EXPECT_EQ(Coins("ana"), 0);
    // Spending down to exactly 0 was allowed above. With nothing left, even a pack of 1000 is
    // refused, and the balance does not go below 0.
    EXPECT_FALSE(Apply("ana", Purchase(NewId(), -StaticStrings::emojisPrices[0], "emoji:0"), &why));
    EXPECT_EQ(why, "fewer coins than the price of that pack");
    EXPECT_EQ(Coins("ana"), 0);

    // Ben, one coin short of a pack of 5000.
    store->RegisterNewUser({"ben", "ben", "", "9000000099"}, "", 4000 - 1);  // a second row: 4999 in all
    ASSERT_EQ(Coins("ben"), 4999);
    EXPECT_FALSE(Apply("ben", Purchase(NewId(), -5000, "chat:1"), &why));
    EXPECT_EQ(why, "fewer coins than the price of that pack");
    EXPECT_EQ(Coins("ben"), 4999);
}

TEST_P(WalletChecks, AShopPurchaseNamesAPackOfTheShopAndPaysItsPrice) {
    store->RegisterNewUser({"eve", "eve", "", "9000000088"}, "", 2'000'000);
    struct Case {
        const char* pack;
        std::int64_t amount;
        const char* why;  // empty: applied
    };
    // The prices are written out as numbers, so an edit of the price lists shows here. The
    // refusals cover a wrong amount, a wrong sign, an index past the last pack, and names that are
    // close but not exact, such as "chat:02".
    const Case cases[] = {
        {"chat:0", -1000, ""},
        {"chat:1", -5000, ""},
        {"chat:5", -250000, ""},
        {"emoji:0", -1000, ""},
        {"emoji:4", -100000, ""},
        {"chat:2", -9999, "the amount is not minus the price of that pack"},
        {"chat:3", -50001, "the amount is not minus the price of that pack"},
        {"chat:2", 10000, "the amount is not minus the price of that pack"},
        {"emoji:1", -1000, "the amount is not minus the price of that pack"},
        {"chat:6", -250000, "not a pack of the shop: chat:6"},
        {"emoji:5", -100000, "not a pack of the shop: emoji:5"},
        {"chat:02", -10000, "not a pack of the shop: chat:02"},
        {"chat:-1", -1000, "not a pack of the shop: chat:-1"},
        {"Chat:2", -10000, "not a pack of the shop: Chat:2"},
        {"chat: 2", -10000, "not a pack of the shop: chat: 2"},
        {"emojis:1", -5000, "not a pack of the shop: emojis:1"},
        {"", -1000, "not a pack of the shop: "},
    };
    std::int64_t spent = 0;
    for (const Case& c : cases) {
        std::string why;
        const bool applied = Apply("eve", Purchase(NewId(), c.amount, c.pack), &why);
        EXPECT_EQ(applied, std::string(c.why).empty()) << c.pack << " " << c.amount;
        if (applied) {
            // Amounts are negative, so subtracting one adds its price. The five applied packs come
            // to 357000.
            spent -= c.amount;
        } else {
            EXPECT_EQ(why, c.why) << c.pack << " " << c.amount;
        }
    }
    EXPECT_EQ(Coins("eve"), 2'000'000 - spent);
}

TEST_P(WalletChecks, EachPlayerBuysEachPackOnce) {
    std::string why;
    const std::string first = NewId();
    EXPECT_TRUE(Apply("ana", Purchase(first, -1000, "emoji:0"), &why)) << why;
    EXPECT_FALSE(Apply("ana", Purchase(NewId(), -1000, "emoji:0"), &why));
    // Ana has 0 coins here, so both refusals would fit. The gate looks at earlier purchases before
    // it looks at the balance.
    EXPECT_EQ(why, "that pack was bought already") << "said before the empty balance";
    store->RegisterNewUser({"ana", "ana", "", "9000000077"}, "", 5000);  // coins enough for a second time
    EXPECT_FALSE(Apply("ana", Purchase(NewId(), -1000, "emoji:0"), &why));
    EXPECT_EQ(why, "that pack was bought already");
    // The id is looked up before the pack. Otherwise a client that lost the first answer would be
    // told that its own purchase was refused.
    EXPECT_TRUE(Apply("ana", Purchase(first, -1000, "emoji:0"), &why)) << "the same change sent again: applied before";
    EXPECT_EQ(Coins("ana"), 5000);
    // The same pack for another player, and another pack for Ana.
    EXPECT_TRUE(Apply("ben", Purchase(NewId(), -1000, "emoji:0"), &why)) << why;
    EXPECT_TRUE(Apply("ana", Purchase(NewId(), -1000, "chat:0"), &why)) << why;
    EXPECT_EQ(Coins("ben"), 0);
    EXPECT_EQ(Coins("ana"), 4000);
}

TEST(MatchLedgerFee, TheTablesFeeComesFromItsMatchmakingValueOrItsPrivateFee) {
    struct Case {
        RoomProperties properties;
        // No value means that the properties name no valid fee, while 0 is a known table that
        // plays for nothing, as the practice case shows.
        std::optional<std::int64_t> fee;
    };
    const std::vector<Case> cases{
        {{{"m", MatchmakingValue(MyGameMode::Classic, MyGameType::TwoPlayer, 50)}}, 50},
        {{{"m", MatchmakingValue(MyGameMode::Master, MyGameType::FourPlayer, 250)}}, 250},
        {{{"m", MatchmakingValue(MyGameMode::Quick, MyGameType::Practice, 20)}}, 0},
        {{{"pc", std::string("30")}}, 30},
        {{{"m", std::string("Classic50")}}, std::nullopt},
        {{{"m", std::string("ClassicTwoPlayer")}}, std::nullopt},
        {{{"m", std::string("ClassicTwoPlayer5x")}}, std::nullopt},
        {{{"m", std::int32_t{50}}}, std::nullopt},
        {{{"pc", std::string("-3")}}, std::nullopt},
        {{{"m", MatchmakingValue(MyGameMode::Classic, MyGameType::TwoPlayer, 50)}, {"pc", std::string("5")}},
         std::nullopt},
        {{}, std::nullopt},
    };
    // Anything unclear gives no fee and not a guess: text without a full number at its end, a
    // number that is not text, a negative fee, or both properties together.
    for (const Case& c : cases) EXPECT_EQ(MatchLedger::FeeOf(c.properties), c.fee);
}

// The tenth is taken from one fee and rounded down before the seats are counted: 15 gives 15 - 1 =
// 14, and two seats make 28, not 27.
TEST(MatchLedgerFee, ThePrizeIsAFeeLessATenthForEverySeat) {
    EXPECT_EQ(MatchLedger::PrizeOf(10, 2), 18);
    EXPECT_EQ(MatchLedger::PrizeOf(250, 4), 900);
    EXPECT_EQ(MatchLedger::PrizeOf(15, 2), 28);
    EXPECT_EQ(MatchLedger::PrizeOf(50, 3), 135);
    // Five is more seats than a table has. The tenth and the seat count then play no part, and the
    // result is the bare fee of 50, not 225.
    EXPECT_EQ(MatchLedger::PrizeOf(50, 5), 50);
}

}  // namespace
}  // namespace tavorin
