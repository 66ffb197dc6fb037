/*
 * Plays one match between in-process clients and prints what happened. RunOnline checks the
 * options, builds one store, referee and hub on a manual clock, and gives an OnlineTable a factory
 * that connects each client to them. The clients then sign in, choose a table through their menu
 * buttons and are stepped until the match ends. The table's timeline and the placings go to `out`,
 * failures to `err`.
 */
#include "harness/OnlineSim.h"

#include "config/StaticStrings.h"
#include "harness/OnlineTable.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/local/LocalRoomClient.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"
#include "services/MatchReferee.h"
#include "services/RoomHub.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace tavorin::sim {
namespace {

// Pads to nine characters so that the timeline's columns line up: 12.5 becomes three spaces and
// "12.500".
std::string Clock(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%9.3f", seconds);
    return buffer;
}

}  // namespace

// On an unknown word `table` keeps its value and the result is false.
bool ParseTable(const std::string& text, MyGameType& table) {
    if (text == "two") table = MyGameType::TwoPlayer;
    else if (text == "four") table = MyGameType::FourPlayer;
    else if (text == "private") table = MyGameType::Private;
    else return false;
    return true;
}

int RunOnline(const OnlineOptions& options, std::ostream& out, std::ostream& err) {
    const int seats = options.table == MyGameType::TwoPlayer ? 2 : 4;
    const int minPeople = options.table == MyGameType::Private ? 2 : 1;
    if (options.people < minPeople || options.people > seats) {
        err << "tavorin-sim: --people is " << minPeople << " to " << seats << " for this table\n";
        return 2;
    }
    if (std::find(StaticStrings::bidValues.begin(), StaticStrings::bidValues.end(), options.fee) ==
        StaticStrings::bidValues.end()) {
        err << "tavorin-sim: --fee is one of 10, 20, 50, 100, 250, 500\n";
        return 2;
    }
    // Declaration order matters from here on: the store uses the database, the hub the store and
    // referee, and the factory captures hub, store and clock by reference. The table is declared
    // last so that it is destroyed first, while all of these still exist.
    ManualClock clock(1.0 / 20.0);
    auto db = sql::OpenSqlite(":memory:");
    PlayerStore store(*db);
    // The services' referee keeps every match's board and draws the dice, as on a real node;
    // seeded, so a run is repeated exactly.
    SeededRandom dice(options.seed ^ 0xD1CEull);
    MatchReferee referee(dice, nullptr);
    RoomHub hub(clock, [&store](const std::string& p, const std::string& t) { return store.CheckToken(p, t); });
    hub.SetReferee(&referee);
    ClientPortsFactory factory{
        [&] { return std::unique_ptr<RoomClient>(std::make_unique<LocalRoomClient>(hub, clock)); },
        [&] { return std::unique_ptr<PlayerBackend>(std::make_unique<LocalPlayerBackend>(store, clock)); }};
    OnlineTable table(clock, std::move(factory), options.seed);

    std::vector<OnlineClient*> people;
    for (int p = 0; p < options.people; ++p) {
        OnlineClient& c = table.AddClient();
        if (!table.SignIn(c)) {
            err << "client " << p << ": guest sign-in did not finish\n";
            return 1;
        }
        // Everyone can pay the fee: a fee of 500 still gives 1000 coins, and only a fee above 1000
        // would raise the amount.
        table.SetCoins(c, std::max(1000, options.fee));
        people.push_back(&c);
        table.Note(p, "signed in as " + c.manager->PlayFabId + " (" + c.session.nameMy.value_or("?") + ")");
    }
    table.RunFor(0.5);
    // Printed times count from here, after the sign-ins. A sign-in at 1.25 with a start of 3.0
    // prints as -1.750; other entries before the start are dropped.
    const double start = clock.Now();
    if (options.table == MyGameType::Private) {
        OnlineClient& owner = *people[0];
        table.ChooseTable(owner, MyGameType::Private, options.mode, options.fee);
        table.RunFor(1);
        // The room code exists only on the owner's screen, so it is read after the owner's table
        // has had a second to be set up.
        const std::string code = owner.Menu().Text("RoomIDText").Text();
        for (std::size_t p = 1; p < people.size(); ++p) {
            OnlineClient& c = *people[p];
            Screen& menu = c.Menu();
            menu.Button("PrivateTableButton").Click();
            // Six clicks at most, so a fee that is never reached cannot loop forever.
            for (int i = 0; i < 6 && c.tableChoice.payoutCoins < options.fee; ++i) menu.Button("PlusButton").Click();
            menu.Button("privateRoomJoin").Click();
            menu.Entry("privateCodeInput").UserType(code);
            menu.Button("privateCodeJoinButton").Click();
            table.RunFor(0.5);
        }
        table.RunFor(0.5);
        owner.Menu().Button("startButtonPrivate").Click();
    } else {
        for (OnlineClient* c : people) {
            table.ChooseTable(*c, options.table, options.mode, options.fee);
            table.RunFor(0.5);
        }
    }
    const bool opened = table.RunUntil(
        [&] { return std::all_of(people.begin(), people.end(), [](OnlineClient* c) { return c->InMatch(); }); }, 120);
    bool ended = false;
    if (opened) ended = table.PlayToEnd(20000);

    // Printed before the outcome is checked, so a failed run shows its timeline too.
    for (const TimelineEntry& e : table.Timeline()) {
        if (e.time < start && !e.text.starts_with("signed in")) continue;
        out << Clock(e.time - start) << "  client " << e.client << "  " << e.text << "\n";
    }
    if (!opened) {
        err << "the match screen did not open on every client\n";
        return 1;
    }
    // Tested before `ended`, because PlayToEnd also returns false on a divergence, which would
    // otherwise be reported as a match that did not end.
    if (table.DivergedAtMove() != 0) {
        err << "divergence at move " << table.DivergedAtMove() << "\n" << table.Error() << "\n";
        return 1;
    }
    if (!ended) {
        err << "the match did not end: " << table.Error() << "\n";
        return 1;
    }
    // The boards agreed, so the first client's placings stand for everyone's.
    GameGUIController& first = *people[0]->Match();
    out << "result: placings";
    for (const auto& seat : first.playersFinished) out << " " << seat->name << (seat->isBot ? " (bot)" : "");
    out << " | moves compared " << table.MovesCompared() << "\n";
    for (OnlineClient* c : people) {
        out << "  " << c->session.nameMy.value_or("?") << ": coins " << c->session.myPlayerData.GetCoins().value_or(-1)
            << "\n";
    }
    return 0;
}

}  // namespace tavorin::sim
