// Real programs against each other: one tavorin-services process (SQLite in a folder of the
// test's) and tavorin-testclient processes, each the desktop client with its own data folder
// and settings, signing in by the start screen's button, choosing a table by the menu's and
// playing by itself. The test reads their milestone lines (tests/e2e/TestClientMain.cpp) with
// deadlines, and every process it started is killed when a test ends, passed or not.
//
// The clients run the game's timers on a faster clock (--time-scale): turn clocks, bot
// pauses, the lobby's waits and the animations are compiled in, and a four-seat match on the
// wall clock lasts minutes.
#include "platform/sql/SqliteConnection.h"
#include "protocol/ServiceCalls.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/support/WireTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace tavorin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServicesProgram = TAVORIN_SERVICES_PROGRAM;
constexpr const char* kTestClientProgram = TAVORIN_TESTCLIENT_PROGRAM;
constexpr const char* kClientProgram = TAVORIN_CLIENT_PROGRAM;

// How much faster than the wall clock the clients' games run once the people have met; until
// then the wall clock's speed, so the room's bot timer waits for the second player.
constexpr const char* kTimeScale = "40";
constexpr int kFee = 10;
constexpr int kSeats = 4;
// The first place takes the fees of every seat less a tenth of each; no other place is paid.
constexpr int kFirstPrize = (kFee - kFee * 10 / 100) * kSeats;

constexpr double kStartSeconds = 20;   // a program up and signed in
constexpr double kMatchSeconds = 60;   // a whole match, at the scale above
constexpr double kStepSeconds = 15;    // any other milestone

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// The "board MOVES DIGEST" lines of one client, by move count.
std::map<int, std::string> Boards(const ChildProcess& client) {
    std::map<int, std::string> boards;
    for (const std::string& line : client.Lines()) {
        if (!line.starts_with("board ")) continue;
        const auto parts = Split(line.substr(6), ' ');
        if (parts.size() == 2) boards[std::stoi(parts[0])] = parts[1];
    }
    return boards;
}

// The last "board" line before "finished".
std::string FinalBoard(const ChildProcess& client) {
    std::string last;
    for (const std::string& line : client.Lines()) {
        if (line.starts_with("board ")) last = line.substr(6);
        if (line.starts_with("finished ")) return last;
    }
    return "";
}

// The services' wallet database, read as the test goes: each player's balance and the coin
// changes the services applied, with their reasons, in order.
class WalletFile {
public:
    explicit WalletFile(std::string dataFolder) : path_(std::move(dataFolder) + "/wallet.sqlite") {}

    std::optional<long long> Coins(const std::string& player) const {
        const auto rows = sql::OpenSqlite(path_)->Execute("SELECT Coins FROM razuvoded_players WHERE PlayFavID = ?", {player});
        if (rows.Size() != 1) return std::nullopt;
        return rows.At(0).Int("Coins");
    }
    // "reason amount" for each change of `player`; every player's when empty.
    std::vector<std::string> Changes(const std::string& player = "") const {
        const auto rows = sql::OpenSqlite(path_)->Execute(
            "SELECT c.PlayFavID AS player, c.amount AS amount, r.reason AS reason FROM wallet_changes c "
            "LEFT JOIN wallet_change_reasons r ON r.change_id = c.change_id ORDER BY c.rowid");
        std::vector<std::string> changes;
        for (std::size_t i = 0; i < rows.Size(); ++i) {
            const sql::Row row = rows.At(i);
            if (!player.empty() && row.Text("player") != player) continue;
            const auto& reason = row.Get("reason");
            changes.push_back((std::holds_alternative<std::string>(reason) ? std::get<std::string>(reason) : "?") + " " +
                              std::to_string(row.Int("amount")));
        }
        return changes;
    }
    long long TotalCoins() const {
        const auto rows = sql::OpenSqlite(path_)->Execute("SELECT COALESCE(SUM(Coins), 0) AS total FROM razuvoded_players");
        return rows.At(0).Int("total");
    }

private:
    std::string path_;
};

std::uint16_t PortOf(const std::string& wsAddress) {
    return static_cast<std::uint16_t>(std::stoi(wsAddress.substr(wsAddress.rfind(':') + 1)));
}

class ProcessMatch : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavorin-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }

    void TearDown() override {
        if (HasFailure()) {
            for (const auto& p : processes_) std::cerr << p->Report() << "\n";
        }
        // Every program goes before its folder.
        processes_.clear();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    struct Services {
        ChildProcess* process = nullptr;
        std::string ws;
        std::string http;
        std::string log;  // the node's diagnostic lines (its standard error)
    };
    // What the node has logged so far.
    static std::string LogOf(const Services& services) {
        std::ifstream file(services.log);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // A services node on free ports over the SQLite files of `data`.
    Services StartServices(const std::string& data, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--port", "0", "--http-port", "0", "--data", data, "--allow-payment-stand-in"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const std::string home = NewFolder("services-home");
        ChildProcess& node = Start({kServicesProgram, arguments, {{"XDG_CONFIG_HOME", home}, {"XDG_DATA_HOME", home}},
                                    home + "/stderr"});
        Services services{&node, "", "", home + "/stderr"};
        const auto listening = node.WaitFor("tavorin-services", In(kStartSeconds));
        if (!listening) {
            ADD_FAILURE() << "the services did not start";
            return services;
        }
        for (const std::string& word : Split(*listening, ' ')) {
            if (word.starts_with("ws=")) services.ws = word.substr(3);
            if (word.starts_with("http=")) services.http = word.substr(5);
        }
        EXPECT_FALSE(services.ws.empty()) << *listening;
        return services;
    }

    // A client with its own data folder and settings, on the services at `services`.
    ChildProcess& StartClient(const std::string& name, const Services& services, std::vector<std::string> arguments,
                              const std::string& program = kTestClientProgram,
                              std::vector<std::pair<std::string, std::string>> environment = {}) {
        const std::string home = folder_ + "/" + name;
        fs::create_directories(home + "/data");
        fs::create_directories(home + "/config");
        fs::create_directories(home + "/run");
        fs::permissions(home + "/run", fs::perms::owner_all);
        environment.insert(environment.end(), {{"XDG_DATA_HOME", home + "/data"},
                                               {"XDG_CONFIG_HOME", home + "/config"},
                                               {"XDG_RUNTIME_DIR", home + "/run"},
                                               {"QT_QPA_PLATFORM", "offscreen"},
                                               {"TAVORIN_servicesAddress", services.ws},
                                               {"TAVORIN_paymentHost", services.http},
                                               {"TAVORIN_webServiceHost", services.http}});
        return Start({program, arguments, environment, home + "/stderr-" + std::to_string(processes_.size())});
    }

    // The scripted guest at a public table of the test's fee, waiting for its go.
    ChildProcess& StartPlayer(const std::string& name, const Services& services, const std::string& table) {
        return StartClient(name, services,
                           {"--table", table, "--mode", "quick", "--fee", std::to_string(kFee), "--think", "0.05",
                            "--commands"});
    }

    // The owner opens a private room on `ownersNode`, the friend joins it by the code on
    // `friendsNode`, and the two play the owner's two-seat match to its end: the same placings
    // and the same boards on both, each having paid the fee once, the loser paid nothing.
    void PlayPrivateMatch(const Services& ownersNode, const Services& friendsNode, const std::string& mode,
                          const std::string& ownersThink = "0.05", const std::string& friendsThink = "0.05");

    ChildProcess& Start(ChildProcess::Spec spec) {
        processes_.push_back(std::make_unique<ChildProcess>(std::move(spec)));
        return *processes_.back();
    }

    std::string NewFolder(const std::string& name) {
        const std::string path = folder_ + "/" + name;
        fs::create_directories(path);
        return path;
    }

    std::string folder_;
    std::vector<std::unique_ptr<ChildProcess>> processes_;
};

struct Player {
    ChildProcess* process = nullptr;
    std::string id;
    long long startCoins = 0;
};

// Waits for the client's sign-in and its first balance.
Player SignedIn(ChildProcess& client) {
    Player player{&client, "", 0};
    const auto id = client.WaitFor("signed-in", In(kStartSeconds));
    const auto coins = client.WaitFor("coins", In(kStepSeconds));
    if (!id || !coins || *coins == "?") {
        ADD_FAILURE() << "no sign-in";
        return player;
    }
    player.id = *id;
    player.startCoins = std::stoll(*coins);
    return player;
}

// Two guests at a four-seat table: the second is let go once the first has a room, so it
// finds that room rather than opening one of its own.
std::string MeetAtFourSeats(Player& a, Player& b) {
    a.process->Write("go\n");
    const auto roomA = a.process->WaitFor("room", In(kStepSeconds));
    if (!roomA) {
        ADD_FAILURE() << "the first player has no room";
        return "";
    }
    b.process->Write("go\n");
    const auto roomB = b.process->WaitFor("room", In(kStepSeconds));
    EXPECT_EQ(roomB, roomA) << "the second player did not join the first one's room";
    EXPECT_EQ(a.process->WaitFor("opponent", In(kStepSeconds)), b.id);
    for (Player* p : {&a, &b}) p->process->Write(std::string("scale ") + kTimeScale + "\n");
    return *roomA;
}

// Both clients at a match that has started: the same seats, the two people and two bots.
void ExpectStarted(const Player& a, const Player& b) {
    const auto seatsA = a.process->WaitFor("match-started", In(kStepSeconds));
    const auto seatsB = b.process->WaitFor("match-started", In(kStepSeconds));
    ASSERT_TRUE(seatsA && seatsB) << "the match did not start on both clients";
    EXPECT_EQ(*seatsA, *seatsB);
    const std::vector<std::string> seats = Split(*seatsA, ',');
    ASSERT_EQ(seats.size(), static_cast<std::size_t>(kSeats)) << *seatsA;
    EXPECT_EQ(std::count(seats.begin(), seats.end(), a.id), 1);
    EXPECT_EQ(std::count(seats.begin(), seats.end(), b.id), 1);
    EXPECT_EQ(std::count_if(seats.begin(), seats.end(),
                            [](const std::string& s) { return s.find("_BOT") != std::string::npos; }),
              2)
        << "bots fill the two empty seats";
}

// Every board both clients showed after the same move is the same board; answers how many
// moves both showed.
int ExpectSameBoards(const Player& a, const Player& b) {
    const auto boardsB = Boards(*b.process);
    int common = 0;
    for (const auto& [move, digest] : Boards(*a.process)) {
        const auto other = boardsB.find(move);
        if (other == boardsB.end()) continue;
        ++common;
        EXPECT_EQ(digest, other->second) << "the boards differ after move " << move;
    }
    return common;
}

void ProcessMatch::PlayPrivateMatch(const Services& ownersNode, const Services& friendsNode, const std::string& mode,
                                    const std::string& ownersThink, const std::string& friendsThink) {
    const WalletFile wallet(folder_ + "/services-data");
    const std::vector<std::string> common{"--mode", mode, "--fee", std::to_string(kFee)};
    std::vector<std::string> owner = common;
    owner.insert(owner.end(), {"--think", ownersThink, "--private-create", "--commands"});
    Player a = SignedIn(StartClient("a", ownersNode, owner));
    ASSERT_FALSE(HasFailure());
    a.process->Write("go\n");
    const auto room = a.process->WaitFor("room", In(kStepSeconds));
    const auto code = a.process->WaitFor("private-code", In(kStepSeconds));
    ASSERT_TRUE(room && code) << "no private room";

    std::vector<std::string> friendArguments = common;
    // Steered as well, so that its game takes the same scale as the owner's.
    friendArguments.insert(friendArguments.end(), {"--think", friendsThink, "--private-join", *code, "--commands"});
    Player b = SignedIn(StartClient("b", friendsNode, friendArguments));
    ASSERT_FALSE(HasFailure());
    b.process->Write("go\n");
    EXPECT_EQ(b.process->WaitFor("room", In(kStepSeconds)), room);
    EXPECT_EQ(a.process->WaitFor("opponent", In(kStepSeconds)), b.id);
    for (Player* p : {&a, &b}) p->process->Write(std::string("scale ") + kTimeScale + "\n");
    const auto seatsA = a.process->WaitFor("match-started", In(kStepSeconds));
    const auto seatsB = b.process->WaitFor("match-started", In(kStepSeconds));
    ASSERT_TRUE(seatsA && seatsB) << "the match did not start on both clients";
    EXPECT_EQ(*seatsA, *seatsB);
    const std::vector<std::string> ids = Split(*seatsA, ',');
    ASSERT_EQ(ids.size(), 2u) << *seatsA;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), a.id), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), b.id), 1);

    const auto placingsA = a.process->WaitFor("finished", In(kMatchSeconds));
    const auto placingsB = b.process->WaitFor("finished", In(kMatchSeconds));
    // A client whose game kept the wall clock's speed crawls through the match behind the other
    // one, which waits for each of its moves: both must have taken the scale.
    for (const Player* p : {&a, &b}) {
        const auto& lines = p->process->Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("scale ") + kTimeScale), 1) << p->id;
    }
    ASSERT_TRUE(placingsA && placingsB) << "the match did not end on both clients";
    EXPECT_EQ(*placingsA, *placingsB);
    EXPECT_EQ(FinalBoard(*a.process), FinalBoard(*b.process));
    EXPECT_GT(ExpectSameBoards(a, b), 10) << "the clients showed few boards after the same moves";

    // Each person paid the fee once; the winner is paid the prize of the two seats (even when
    // the claim reached the services before the finish did), the one who lost nothing.
    const std::string winner = Split(*placingsA, ',').front();
    const long long prize = (kFee - kFee * 10 / 100) * 2;
    for (Player* p : {&a, &b}) {
        const bool won = p->id == winner;
        const auto coins = p->process->WaitFor("coins", In(kStepSeconds));
        ASSERT_TRUE(coins) << "no final balance";
        EXPECT_EQ(p->process->Wait(In(kStepSeconds)), 0);
        const long long expected = p->startCoins - kFee + (won ? prize : 0);
        EXPECT_EQ(*coins, std::to_string(expected)) << p->id << (won ? " won" : " did not win");
        EXPECT_EQ(wallet.Coins(p->id), expected) << p->id << (won ? " won" : " did not win");
        std::vector<std::string> changes{"entry-fee -" + std::to_string(kFee)};
        if (won) changes.push_back("prize " + std::to_string(prize));
        EXPECT_EQ(wallet.Changes(p->id), changes);
    }
}

// Both people in one private match by its code, on one node, the friend thinking longer than
// the owner: the match goes from turn to turn to its end on both clients.
TEST_F(ProcessMatch, TwoClientsPlayAPrivateMatchByCodeToItsEnd) {
    const Services node = StartServices(NewFolder("services-data"));
    ASSERT_FALSE(HasFailure());
    PlayPrivateMatch(node, node, "classic", "0.05", "0.3");
}

TEST_F(ProcessMatch, TwoClientsPlayAFourSeatMatchWithBotsToItsEnd) {
    const std::string data = NewFolder("services-data");
    const Services services = StartServices(data);
    ASSERT_FALSE(HasFailure());
    const WalletFile wallet(data);
    Player a = SignedIn(StartPlayer("a", services, "four"));
    Player b = SignedIn(StartPlayer("b", services, "four"));
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(a.id, b.id);
    for (const Player* p : {&a, &b}) EXPECT_EQ(wallet.Coins(p->id), p->startCoins) << "the record shows the wallet's balance";
    const long long totalBefore = wallet.TotalCoins();
    const std::string room = MeetAtFourSeats(a, b);
    ASSERT_FALSE(HasFailure());
    ExpectStarted(a, b);
    ASSERT_FALSE(HasFailure());

    const auto placingsA = a.process->WaitFor("finished", In(kMatchSeconds));
    const auto placingsB = b.process->WaitFor("finished", In(kMatchSeconds));
    ASSERT_TRUE(placingsA && placingsB) << "the match did not end on both clients";
    EXPECT_EQ(*placingsA, *placingsB);
    EXPECT_EQ(FinalBoard(*a.process), FinalBoard(*b.process));
    // Every board both clients showed after the same move is the same board.
    const auto boardsA = Boards(*a.process);
    const auto boardsB = Boards(*b.process);
    int common = 0;
    for (const auto& [move, digest] : boardsA) {
        const auto other = boardsB.find(move);
        if (other == boardsB.end()) continue;
        ++common;
        EXPECT_EQ(digest, other->second) << "the boards differ after move " << move;
    }
    EXPECT_GT(common, 10) << "the clients showed few boards after the same moves";

    // The wallet's rules: each person pays the fee once; the first place, when a person took
    // it, is paid the prize; nobody else is paid anything.
    const std::string winner = Split(*placingsA, ',').front();
    long long prizes = 0;
    for (Player* p : {&a, &b}) {
        const bool won = p->id == winner;
        prizes += won ? kFirstPrize : 0;
        const auto coins = p->process->WaitFor("coins", In(kStepSeconds));
        ASSERT_TRUE(coins) << "no final balance";
        EXPECT_EQ(p->process->Wait(In(kStepSeconds)), 0);
        const long long expected = p->startCoins - kFee + (won ? kFirstPrize : 0);
        EXPECT_EQ(*coins, std::to_string(expected)) << p->id << (won ? " won" : " did not win");
        EXPECT_EQ(wallet.Coins(p->id), expected) << p->id << (won ? " won" : " did not win");
        std::vector<std::string> changes{"entry-fee -" + std::to_string(kFee)};
        if (won) changes.push_back("prize " + std::to_string(kFirstPrize));
        EXPECT_EQ(wallet.Changes(p->id), changes);
    }
    EXPECT_EQ(wallet.Changes().size(), prizes > 0 ? 3u : 2u) << "no change beside the match's";
    EXPECT_EQ(wallet.TotalCoins(), totalBefore - 2 * kFee + prizes) << "no coin made or lost";
    // The services kept the match's board from its start, and no client's board differed from it.
    const std::string log = LogOf(services);
    EXPECT_NE(log.find("Referee: room " + room + " starts with 4 seats"), std::string::npos) << log;
    EXPECT_EQ(log.find("differs"), std::string::npos) << log;

    // A third player, signed in on the wire, claims the prize of that room, an entry fee back,
    // and a change under another player's change id: all refused, nobody's balance moves.
    testing::WireTestClient stranger;
    ASSERT_TRUE(stranger.Connect(PortOf(services.ws))) << stranger.Error();
    const auto login = stranger.Call(calls::PlayerLoginWithCustomId{"e2e-stranger-device", true});
    ASSERT_TRUE(login);
    ASSERT_TRUE(stranger.Call(calls::WalletBind{login->SessionTicket}));
    const auto own = stranger.Call(calls::WalletReadBalance{login->SessionTicket});
    ASSERT_TRUE(own && own->hasRow);
    const std::string someoneElses = sql::OpenSqlite(data + "/wallet.sqlite")
                                         ->Execute("SELECT change_id FROM wallet_changes WHERE PlayFavID = ?", {a.id})
                                         .At(0)
                                         .Text("change_id");
    const auto claims = stranger.Call(calls::WalletApplyChanges{
        login->SessionTicket,
        {{"e2e-claim-prize", kFirstPrize, "prize", room},
         {"e2e-claim-fee", kFee, "entry-fee", room},
         {someoneElses, kFirstPrize, "prize", room}}});
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->refused.size() + claims->applied.size(), 3u) << "every claim answered";
    EXPECT_EQ(std::count(claims->applied.begin(), claims->applied.end(), "e2e-claim-prize"), 0);
    EXPECT_EQ(std::count(claims->applied.begin(), claims->applied.end(), "e2e-claim-fee"), 0);
    EXPECT_EQ(stranger.Call(calls::WalletReadBalance{login->SessionTicket}), own);
    EXPECT_EQ(wallet.Coins(login->PlayFabId), own->coins);
    for (const Player* p : {&a, &b}) {
        EXPECT_EQ(wallet.Coins(p->id), p->startCoins - kFee + (p->id == winner ? kFirstPrize : 0));
    }
    EXPECT_EQ(wallet.TotalCoins(), totalBefore - 2 * kFee + prizes + own->coins);
}

TEST_F(ProcessMatch, AServicesRestartMidMatchSendsBothToSignInAndChargesTheFeeOnce) {
    const std::string data = NewFolder("services-data");
    Services services = StartServices(data);
    ASSERT_FALSE(HasFailure());
    Player a = SignedIn(StartPlayer("a", services, "four"));
    Player b = SignedIn(StartPlayer("b", services, "four"));
    ASSERT_FALSE(HasFailure());
    MeetAtFourSeats(a, b);
    ASSERT_FALSE(HasFailure());
    ExpectStarted(a, b);
    ASSERT_FALSE(HasFailure());
    // A few moves in, once both have paid the fee: every charge went out at the match's start.
    for (const Player* p : {&a, &b}) ASSERT_TRUE(p->process->WaitFor("board 4", In(kStepSeconds))) << "no moves";
    const WalletFile wallet(data);
    for (const Player* p : {&a, &b}) {
        const Deadline deadline = In(kStepSeconds);
        while (wallet.Coins(p->id) != p->startCoins - kFee && std::chrono::steady_clock::now() < deadline) {
            ::usleep(20000);
        }
    }

    services.process->Signal(SIGKILL);
    ASSERT_TRUE(services.process->Wait(In(kStepSeconds)));
    for (const Player* p : {&a, &b}) {
        EXPECT_TRUE(p->process->WaitFor("sign-in-screen", In(kStepSeconds))) << p->id << " was not sent to sign-in";
        EXPECT_EQ(p->process->Wait(In(kStepSeconds)), 3);
    }

    // The same data folder again: each player signs in on the same device to the balance the
    // wallet kept, the fee taken once and no prize paid.
    const Services again = StartServices(data);
    ASSERT_FALSE(HasFailure());
    for (Player* p : {&a, &b}) {
        ChildProcess& back = StartClient(p->process == a.process ? "a" : "b", again, {"--commands"});
        const Player returned = SignedIn(back);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(returned.id, p->id) << "the device signs in as the same player";
        EXPECT_EQ(returned.startCoins, p->startCoins - kFee);
        EXPECT_EQ(wallet.Coins(p->id), p->startCoins - kFee);
        EXPECT_EQ(wallet.Changes(p->id), std::vector<std::string>{"entry-fee -" + std::to_string(kFee)});
    }
}

// Two nodes sharing the lobby through the test command's Redis server (TAVORIN_TEST_REDIS)
// and one data folder, one client on each.
class TwoNodeMatch : public ProcessMatch {
protected:
    void SetUp() override {
        const char* redis = std::getenv("TAVORIN_TEST_REDIS");
        if (redis == nullptr || *redis == '\0') GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";
        ProcessMatch::SetUp();
        const std::string data = NewFolder("services-data");
        for (int i = 0; i < 2; ++i) {
            nodes_[i] = StartServices(data, {"--redis", redis});
            ASSERT_FALSE(HasFailure());
        }
        ASSERT_NE(nodes_[0].ws, nodes_[1].ws);
    }

    // Both clients in one match of `seats` seats; with `moves`, the boards of its first moves
    // equal on both.
    void ExpectPlayingTogether(const Player& a, const Player& b, std::size_t seats, int moves) {
        const auto seatsA = a.process->WaitFor("match-started", In(kStepSeconds));
        const auto seatsB = b.process->WaitFor("match-started", In(kStepSeconds));
        ASSERT_TRUE(seatsA && seatsB) << "the match did not start on both clients";
        EXPECT_EQ(*seatsA, *seatsB);
        const std::vector<std::string> ids = Split(*seatsA, ',');
        EXPECT_EQ(ids.size(), seats) << *seatsA;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), a.id), 1);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), b.id), 1);
        if (moves == 0) return;
        // The moves travel from one node to the other and back.
        const std::string last = "board " + std::to_string(moves);
        for (const Player* p : {&a, &b}) ASSERT_TRUE(p->process->WaitFor(last, In(kStepSeconds))) << "no moves";
        const auto boardsB = Boards(*b.process);
        for (const auto& [move, digest] : Boards(*a.process)) {
            if (move > moves) break;
            if (boardsB.count(move) == 0) continue;
            EXPECT_EQ(digest, boardsB.at(move)) << "the boards differ after move " << move;
        }
    }

    Services nodes_[2];
};

TEST_F(TwoNodeMatch, ClientsOfTwoNodesMeetByMatchmaking) {
    Player a = SignedIn(StartPlayer("a", nodes_[0], "four"));
    Player b = SignedIn(StartPlayer("b", nodes_[1], "four"));
    ASSERT_FALSE(HasFailure());
    MeetAtFourSeats(a, b);
    ASSERT_FALSE(HasFailure());
    ExpectPlayingTogether(a, b, kSeats, 8);
}

TEST_F(TwoNodeMatch, ClientsOfTwoNodesPlayAPrivateMatchByCodeToItsEnd) {
    PlayPrivateMatch(nodes_[0], nodes_[1], "classic");
}

// A on the first node and B on the second, each a friend of the other: B's friends panel shows
// A online, A invites B to A's private room from A's own panel, B's dialog names A and the
// fee, B accepts and is in A's room; once A's process is gone B sees A offline.
TEST_F(TwoNodeMatch, AFriendOnTheOtherNodeIsSeenOnlineInvitedAndSeenGoing) {
    Player a = SignedIn(StartClient("a", nodes_[0], {"--mode", "quick", "--think", "0.05", "--commands"}));
    const auto nameA = a.process->WaitFor("name", In(kStepSeconds));
    Player b = SignedIn(StartClient("b", nodes_[1], {"--think", "0.05", "--commands"}));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(nameA) << a.process->Report();
    ASSERT_NE(a.id, b.id);

    b.process->Write("add-friend " + a.id + "\nfriends\n");
    ASSERT_EQ(b.process->WaitFor("friend-added", In(kStepSeconds)), a.id) << b.process->Report();
    ASSERT_TRUE(b.process->WaitFor("friend-status " + a.id + " 2", In(kStepSeconds))) << b.process->Report();

    a.process->Write("add-friend " + b.id + "\nprivate " + std::to_string(kFee) + "\n");
    ASSERT_EQ(a.process->WaitFor("friend-added", In(kStepSeconds)), b.id) << a.process->Report();
    const auto roomA = a.process->WaitFor("room", In(kStepSeconds));
    ASSERT_TRUE(roomA) << a.process->Report();
    ASSERT_TRUE(a.process->WaitFor("private-code", In(kStepSeconds))) << a.process->Report();
    a.process->Write("friends\ninvite " + b.id + "\n");

    const auto invitation = b.process->WaitFor("invitation", In(kStepSeconds));
    ASSERT_TRUE(invitation) << b.process->Report();
    EXPECT_EQ(*invitation, *nameA + " " + std::to_string(kFee));
    b.process->Write("accept\n");
    EXPECT_EQ(b.process->WaitFor("room", In(kStepSeconds)), *roomA) << b.process->Report();
    EXPECT_EQ(a.process->WaitFor("opponent", In(kStepSeconds)), b.id) << a.process->Report();

    // A's process stops: its chat connection to the first node ends, and the second tells B.
    a.process->Signal(SIGKILL);
    EXPECT_TRUE(a.process->Wait(In(kStepSeconds)));
    EXPECT_TRUE(b.process->WaitFor("friend-status " + a.id + " 0", In(kStepSeconds))) << b.process->Report();
}

TEST_F(ProcessMatch, AClientRefusesADatabaseSettingBesideTheServices) {
    const Services services = StartServices(NewFolder("services-data"));
    ASSERT_FALSE(HasFailure());
    for (const char* program : {kClientProgram, kTestClientProgram}) {
        ChildProcess& client =
            StartClient("refused", services, {}, program, {{"TAVORIN_connString", "SERVER=127.0.0.1;DATABASE=tavorin"}});
        EXPECT_EQ(client.Wait(In(kStartSeconds)), 2) << program;
        EXPECT_NE(client.Errors().find("connString"), std::string::npos) << client.Errors();
        EXPECT_TRUE(client.Lines().empty());
    }
}

}  // namespace
}  // namespace tavorin::e2e
