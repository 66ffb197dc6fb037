// tavorin-testclient: the desktop client (app/ClientProgram, the real Qt screens, offscreen
// under the test) with a script that plays it as a person would: the start screen's guest
// button, the menu's table buttons, then the local player taps by itself (harness/AutoPlayer)
// until the match is over. It tells the test where it is, one line per milestone on stdout,
// flushed at once:
//
//   signed-in PLAYERID        the menu is shown for this player, the wallet reconciled
//   coins N                   the record's balance: after the sign-in, and at the end, once
//                             the wallet has confirmed the match's coin changes, as the
//                             player store holds it ("coins ?" when it has none)
//   room NAME                 the client is in a room
//   opponent PLAYERID         another person entered that room
//   private-code CODE         the code of the private room this client created
//   match-started ID,ID,...   the match's seats in seat order, once every seat is ready
//   board MOVES DIGEST        the board after each settled move (a digest of the text every
//                             client shares), and once more when the match is over
//   finished ID,ID,...        the placings, first place first
//   sign-in-screen            the session ended and the start screen is back
//   scale N                   the game's clock runs at the scale N from now on (a command)
//   name NAME                 after the first coins: the name this player invites friends with
//   friend-added ID           the player store added ID to this player's friends
//   friend-status ID N        the chat session reported friend ID's status N (0 offline,
//                             2 online), once the friends panel has been opened
//   invitation NAME FEE       the invitation dialog opened for NAME's private room of FEE
//   not-clicked ELEMENT       a social command's button was hidden or dead: nothing happened
//
// With --commands the test steers it through stdin, a command a line: "go" chooses the table
// (until then the client waits on the menu), "scale N" sets the speed of the game's clock.
// The social ones, on the menu: "add-friend ID" (through the player store, as after a match),
// "friends" (the menu's Friends button), "private FEE" (a private room of the first fee of at
// least FEE, created from the menu instead of the table), "invite ID" (the friends panel row's
// invite button, once that row is there), "accept" (the invitation dialog's accept button:
// the client then joins the room it names).
//
// Exit codes: 0 the match was played to its finish window; 2 bad options; 3 sent back to
// sign-in; 4 the test went away (stdin closed) before its go; 5 the finished record could not
// be read back.
#include "app/Client.h"
#include "app/ClientApp.h"
#include "app/ClientProgram.h"
#include "harness/AutoPlayer.h"
#include "ludo/LudoGameController.h"
#include "match/GameGUIController.h"
#include "menu/TemporaryMenu.h"
#include "online/GameConfigurationController.h"
#include "online/PlayFabManager.h"
#include "platform/Log.h"
#include "platform/PlayerBackend.h"
#include "social/FacebookFriendsMenu.h"
#include "social/PlayFabFriendScript.h"
#include "platform/Random.h"
#include "platform/RoomClient.h"
#include "platform/Screen.h"
#include "wallet/ClientWallet.h"
#include "accounts/PlayerDataService.h"
#include "tests/e2e/ScaledClock.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tavorin::e2e {
namespace {

constexpr double kMaxScale = 100;

enum class TableScript { Two, Four, PrivateCreate, PrivateJoin };

struct Script {
    TableScript table = TableScript::Four;
    MyGameMode mode = MyGameMode::Classic;
    int fee = 10;
    std::string code;     // --private-join
    double think = 0.05;  // seconds of game time before each tap
    double timeScale = 1;
    bool commands = false;  // steered through stdin; the table is chosen at "go"
};

std::string ReadScript(ArgumentReader& reader, Script& script) {
    const auto table = reader.Value("--table");
    const auto mode = reader.Value("--mode");
    const auto fee = reader.Number("--fee", 1, 1000000);
    const bool create = reader.Flag("--private-create");
    const auto join = reader.Value("--private-join");
    const auto think = reader.Value("--think");
    const auto scale = reader.Number("--time-scale", 1, static_cast<long long>(kMaxScale));
    script.commands = reader.Flag("--commands");
    if (!reader.Error().empty()) return reader.Error();
    if (table && (create || join)) return "--table goes without --private-create and --private-join";
    if (create && join) return "--private-create and --private-join exclude each other";
    if (table == std::optional<std::string>("two")) {
        script.table = TableScript::Two;
    } else if (table && *table != "four") {
        return "--table must be two or four";
    }
    if (create) script.table = TableScript::PrivateCreate;
    if (join) {
        script.table = TableScript::PrivateJoin;
        script.code = *join;
    }
    if (mode) {
        if (*mode == "classic") {
            script.mode = MyGameMode::Classic;
        } else if (*mode == "master") {
            script.mode = MyGameMode::Master;
        } else if (*mode == "quick") {
            script.mode = MyGameMode::Quick;
        } else {
            return "--mode must be classic, master or quick";
        }
    }
    if (fee) script.fee = static_cast<int>(*fee);
    if (think) {
        char* end = nullptr;
        script.think = std::strtod(think->c_str(), &end);
        if (think->empty() || *end != '\0' || !(script.think >= 0 && script.think <= 10)) {
            return "--think must be a number of seconds from 0 to 10";
        }
    }
    if (scale) script.timeScale = static_cast<double>(*scale);
    return "";
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The board text every client of a match shares, as 16 hexadecimal digits (FNV-1a).
std::string BoardDigest(GameGUIController& gui) {
    const std::string text = SharedBoardText(gui.board().State(), static_cast<int>(gui.state().playerObjects.size()));
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
    return digits;
}

std::string JoinIds(const std::vector<std::shared_ptr<PlayerObject>>& seats) {
    std::string text;
    for (const auto& seat : seats) text += (text.empty() ? "" : ",") + seat->id;
    return text;
}

// The menu's button for a scripted table.
const char* TableButton(TableScript table) {
    switch (table) {
        case TableScript::Two: return "TwoPlayersButton";
        case TableScript::Four: return "FourPlayersButton";
        case TableScript::PrivateCreate:
        case TableScript::PrivateJoin: break;
    }
    return "PrivateTableButton";
}

// The script, one look at the client per frame of the main loop.
class TestClient final : private LudoObserver {
public:
    TestClient(const ClientProgramParts& parts, Script script, ScaledClock* clock)
        : parts_(parts),
          clock_(clock),
          script_(std::move(script)),
          player_(parts.client.scheduler(), random_, AutoPlayer::Thinking{script_.think, script_.think}, [this] {
              GameGUIController* gui = parts_.app.Match();
              return AutoPlayer::Match{gui, gui != nullptr ? parts_.app.CurrentScreen() : nullptr};
          }) {
        if (script_.commands) ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        frame_ = parts_.scheduler.OnFrame([this](double) { Step(); });
    }
    ~TestClient() override {
        parts_.scheduler.Cancel(frame_);
        if (followed_ != nullptr && parts_.app.Match() == followed_) followed_->game().SetObserver(nullptr);
    }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

private:
    enum class Stage { Start, SigningIn, WaitingForGo, Gathering, Playing, Finishing, Done };

    void Step() {
        if (script_.commands) ReadCommands();
        ClientApp& app = parts_.app;
        Social();
        if (stage_ >= Stage::WaitingForGo && stage_ != Stage::Done && app.SceneName() == ClientApp::kStartScene) {
            Say("sign-in-screen");
            End(3);
            return;
        }
        switch (stage_) {
            case Stage::Start:
                if (app.SceneName() != ClientApp::kStartScene || app.CurrentScreen() == nullptr) return;
                app.CurrentScreen()->Button("GuestLoginButton").Click();
                stage_ = Stage::SigningIn;
                return;
            case Stage::SigningIn: {
                PlayFabManager& manager = parts_.client.playFabManager();
                // Signed in once the record's balance is the wallet's.
                if (app.Menu() == nullptr || !manager.SignedIn() || !parts_.client.wallet().CrossCheckedDB) return;
                playerId_ = manager.PlayFabId;
                Say("signed-in " + playerId_);
                SayCoins(parts_.client.playerSession().myPlayerData.GetCoins());
                Say("name " + parts_.client.playerSession().nameMy.value_or(playerId_));
                stage_ = Stage::WaitingForGo;
                if (!script_.commands || go_) ChooseTable();
                return;
            }
            case Stage::WaitingForGo:
                if (go_) ChooseTable();
                if (inputClosed_ && !go_) End(4);
                return;
            case Stage::Gathering: return Gather();
            case Stage::Playing: return Play();
            case Stage::Finishing: return Finish();
            case Stage::Done: return;
        }
    }

    void ReadCommands() {
        if (inputClosed_) return;
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0) inputClosed_ = true;
        if (got <= 0) return;  // closed, or nothing yet
        input_.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = input_.find('\n')) != std::string::npos;) {
            const std::string line = input_.substr(0, end);
            input_.erase(0, end + 1);
            if (line == "go") go_ = true;
            if (line.starts_with("add-friend ")) addFriends_.push_back(line.substr(11));
            if (line == "friends") openFriends_ = true;
            if (line.starts_with("private ")) {
                script_.table = TableScript::PrivateCreate;
                script_.fee = std::max(1, std::atoi(line.c_str() + 8));
                go_ = true;
            }
            if (line.starts_with("invite ")) invite_ = line.substr(7);
            if (line == "accept") accept_ = true;
            if (line.starts_with("scale ") && clock_ != nullptr) {
                const double scale = std::strtod(line.c_str() + 6, nullptr);
                if (scale > 0 && scale <= kMaxScale) {
                    clock_->SetScale(scale);
                    Say("scale " + line.substr(6));
                }
            }
        }
    }

    void ChooseTable() {
        Screen& menu = *parts_.app.CurrentScreen();
        TableChoice& table = parts_.client.tableChoice();
        menu.Button(TableButton(script_.table)).Click();
        if (script_.table != TableScript::PrivateJoin) {
            // The table screen's rule-set toggles stand in the screen's own order of modes.
            const auto& modes = GameConfigurationController::modes;
            const auto toggle = std::find(modes.begin(), modes.end(), script_.mode) - modes.begin();
            menu.Toggle("Toggles" + std::to_string(toggle)).UserSet(true);
        }
        for (int i = 0; i < 6 && table.payoutCoins < script_.fee; ++i) menu.Button("PlusButton").Click();
        if (script_.table == TableScript::PrivateJoin) {
            menu.Button("privateRoomJoin").Click();
            menu.Entry("privateCodeInput").UserType(script_.code);
            menu.Button("privateCodeJoinButton").Click();
        } else {
            menu.Button("startGameButton").Click();
        }
        stage_ = Stage::Gathering;
    }

    void Gather() {
        const RoomSnapshot* room = parts_.room.CurrentRoom();
        if (room != nullptr && room->name != roomName_) {
            roomName_ = room->name;
            Say("room " + roomName_);
        }
        if (room != nullptr) {
            for (const RoomPlayer& p : room->players) {
                if (p.userId == playerId_ || !opponents_.insert(p.userId).second) continue;
                Say("opponent " + p.userId);
            }
        }
        TableChoice& table = parts_.client.tableChoice();
        if (script_.table == TableScript::PrivateCreate && room != nullptr && table.privateRoomID && !codeSaid_) {
            codeSaid_ = true;
            Say("private-code " + *table.privateRoomID);
        }
        // The owner starts the private match once the button is live: a friend has arrived.
        if (script_.table == TableScript::PrivateCreate && !started_ && parts_.app.Menu() != nullptr) {
            ButtonElement& start = parts_.app.CurrentScreen()->Button("startButtonPrivate");
            if (start.IsInteractable()) {
                started_ = true;
                start.Click();
            }
        }
        GameGUIController* gui = parts_.app.Match();
        if (gui == nullptr) return;
        // Followed from the moment the match screen is there, before its first move.
        if (followed_ != gui) {
            followed_ = gui;
            gui->game().SetObserver(this);
        }
        if (!gui->AllPlayersReady) return;
        Say("match-started " + JoinIds(gui->state().playerObjects));
        stage_ = Stage::Playing;
    }

    void Play() {
        GameGUIController* gui = parts_.app.Match();
        if (gui == nullptr || gui != followed_) return;
        player_.Step();
        if (gui->game().MovesInFlight() > 0) return;
        if (moves_ > movesShown_) {
            movesShown_ = moves_;
            Say("board " + std::to_string(moves_) + " " + BoardDigest(*gui));
        }
        if (!gui->FinishWindowActive) return;
        Say("board " + std::to_string(moves_) + " " + BoardDigest(*gui));
        Say("finished " + JoinIds(gui->playersFinished));
        stage_ = Stage::Finishing;
    }

    // Once the wallet has every coin change of the match, the record is read back from the
    // player store: the answer comes after the match's own writes, which went first on the
    // same connection.
    void Finish() {
        const ClientWallet& wallet = parts_.client.wallet();
        if (reading_ || wallet.PendingChanges() > 0 || wallet.Busy()) return;
        reading_ = true;
        parts_.backend.GetUserData(
            playerId_,
            [this](const UserDataRecords& records) {
                SayCoins(ToPlayerData(records).GetCoins());
                End(0);
            },
            [this](const std::string&) {
                Say("coins ?");
                End(5);
            });
    }

    // The social commands and milestones, each frame once signed in.
    void Social() {
        ClientApp& app = parts_.app;
        if (stage_ < Stage::WaitingForGo || stage_ == Stage::Done) return;
        for (const std::string& id : addFriends_) {
            parts_.backend.AddFriend(
                id, [id] { Say("friend-added " + id); },
                [this, id](const std::string& message) { parts_.client.log().Write("add-friend " + id + ": " + message); });
        }
        addFriends_.clear();
        Screen* screen = app.CurrentScreen();
        if (openFriends_ && app.Menu() != nullptr && screen != nullptr) {
            openFriends_ = false;
            friendsOpened_ = true;
            if (!screen->Button("FriendsButton").Click()) Say("not-clicked FriendsButton");
        }
        // The statuses as the chat session records them, one line for each change.
        if (friendsOpened_) {
            for (const auto& pair : parts_.client.playerSession().friendsStatuses) {
                if (pair.size() < 2) continue;
                auto& said = statuses_[pair[0]];
                if (said == pair[1]) continue;
                said = pair[1];
                Say("friend-status " + pair[0] + " " + pair[1]);
            }
        }
        if (app.Menu() == nullptr || screen == nullptr) return;
        if (!invite_.empty() && app.Friends() != nullptr) {
            for (const PlayFabFriendScript& row : app.Friends()->friendsObjects()) {
                if (row.playfabID != invite_ || row.removed || !row.Row().Window("FriendRow").IsVisible()) continue;
                invite_.clear();
                if (!row.Row().Button("InviteFriendButton").Click()) Say("not-clicked InviteFriendButton");
                break;
            }
        }
        const bool dialogShown = screen->Window("InvitationDialog").IsVisible();
        if (dialogShown && !dialogSaid_) {
            std::string name = screen->Text("InvitationText").Text();
            constexpr std::string_view kTail = " invite you to private room.";
            if (name.ends_with(kTail)) name.resize(name.size() - kTail.size());
            Say("invitation " + name + " " + screen->Text("InvitationFeeText").Text());
        }
        dialogSaid_ = dialogShown;
        if (accept_ && dialogShown) {
            accept_ = false;
            if (!screen->Button("InvitationAcceptButton").Click()) Say("not-clicked InvitationAcceptButton");
            // The dialog joins the room itself; the script follows it as a joined private room.
            script_.table = TableScript::PrivateJoin;
            if (stage_ == Stage::WaitingForGo) stage_ = Stage::Gathering;
        }
    }

    void SayCoins(std::optional<std::int64_t> coins) { Say(coins ? "coins " + std::to_string(*coins) : "coins ?"); }

    void End(int code) {
        stage_ = Stage::Done;
        parts_.quit(code);
    }

    void OnMoveStarted(int, int, int) override { ++moves_; }

    ClientProgramParts parts_;
    ScaledClock* clock_;  // none at the wall clock's speed
    Script script_;
    SystemRandom random_;
    AutoPlayer player_;
    Scheduler::Handle frame_ = 0;
    Stage stage_ = Stage::Start;
    std::string input_;
    bool inputClosed_ = false;
    bool go_ = false;
    std::vector<std::string> addFriends_;
    bool openFriends_ = false;
    bool friendsOpened_ = false;
    std::map<std::string, std::string> statuses_;  // the last status said for each friend
    std::string invite_;
    bool accept_ = false;
    bool dialogSaid_ = false;
    std::set<std::string> opponents_;
    std::string playerId_;
    std::string roomName_;
    bool codeSaid_ = false;
    bool started_ = false;  // the private match's start button clicked
    bool reading_ = false;
    GameGUIController* followed_ = nullptr;
    int moves_ = 0;
    int movesShown_ = 0;
};

}  // namespace
}  // namespace tavorin::e2e

int main(int argc, char** argv) {
    using namespace tavorin;
    using namespace tavorin::e2e;
    std::vector<std::pair<std::string, std::string>> options = ClientProgramOptions();
    options.insert(options.end(),
                   {{"--table two|four", "the public table to play (default four)"},
                    {"--private-create", "create a private room instead, and start its match when a friend is in"},
                    {"--private-join CODE", "join the private room of CODE instead"},
                    {"--mode classic|master|quick", "the rule set (default classic; a joined private room's own)"},
                    {"--fee N", "the entry fee: the table screen's first fee of at least N (default 10)"},
                    {"--think SECONDS", "game time before each of the local player's taps (default 0.05)"},
                    {"--time-scale N", "the game and its screens run N times as fast as the wall clock (default 1)"},
                    {"--commands", "steered through stdin: the table is chosen at a line \"go\", \"scale N\" sets the speed"}});
    const ProgramInfo info{"tavorin-testclient",
                           "The Tavorin client playing a scripted guest by itself, for the end-to-end tests.",
                           "[options]", options};
    Script script;
    std::unique_ptr<TestClient> client;
    ScaledClock* clock = nullptr;  // the program owns it
    ClientProgramHooks hooks;
    hooks.readOptions = [&script](ArgumentReader& reader) { return ReadScript(reader, script); };
    hooks.gameClock = [&script, &clock](Scheduler& loop) -> std::unique_ptr<Scheduler> {
        auto scaled = std::make_unique<ScaledClock>(loop, script.timeScale);
        clock = scaled.get();
        return scaled;
    };
    hooks.started = [&script, &client, &clock](const ClientProgramParts& parts) {
        client = std::make_unique<TestClient>(parts, script, clock);
    };
    hooks.stopping = [&client] { client.reset(); };
    return RunClientProgram(argc, argv, info, hooks);
}
