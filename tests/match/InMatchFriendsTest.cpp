/*
 * Runs one match of three humans and a bot and works client 0's player-info window through its
 * avatar buttons, while a listener on client 1's room records one event code. Replies and events
 * travel on the services' clock, so the clock is advanced before anything that has to arrive is
 * read. The steps build on each other: the refused request at the end goes to the seat chosen for
 * the accepted one.
 */
#include "MatchTestSupport.h"
#include "match/MatchSocial.h"
#include "rules/MatchEvents.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

// The events of one code a client's room delivers.
struct EventWatch final : RoomListener {
    // The object registers itself, so the room must outlive it: the destructor still calls into
    // the room.
    EventWatch(RoomClient& watched, std::uint8_t watchedCode) : room(watched), code(watchedCode) {
        room.AddListener(*this);
    }
    ~EventWatch() override { room.RemoveListener(*this); }
    void OnEvent(std::uint8_t c, const RoomProperty& content, int) override {
        if (c == code) contents.push_back(content);
    }
    RoomClient& room;
    std::uint8_t code;
    std::vector<RoomProperty> contents;
};

TEST(InMatchFriends, TheChosenSeatIsAddedAndAFriendIsNotOfferedAgain) {
    Services services;
    TableOptions o;
    o.humans = 3;
    o.bots = 1;
    o.type = MyGameType::FourPlayer;
    o.seed = 131;
    MultiClientTable& table = services.Table(o);
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    services.clock.Advance(0.5);
    GameGUIController& gui = table.gui(0);
    Screen& screen = *table.human(0).MatchScreen();
    // Looks the player up by id, then names the button by the position client 0 draws that seat
    // at, which need not equal the seat index. An id without a seat gives "?".
    const auto button = [&](const std::string& id) {
        for (int s = 0; s < 4; ++s) {
            if (gui.state().playerObjects[s]->id == id) return "Player" + std::to_string(gui.PositionOfSeat(s)) + "AvatarButton";
        }
        return std::string("?");
    };
    ButtonElement& add = screen.Button("PlayerInfoAddFriendButton");
    const std::string first = table.human(1).id;
    const std::string second = table.human(2).id;
    table.human(0).friends->friendIds = {first};
    EventWatch menuEvents(*table.human(1).room, kAddFriendMenuEvent);

    // A friend already: the button goes once the list has arrived.
    ASSERT_TRUE(screen.Button(button(first)).Click());
    EXPECT_TRUE(add.IsVisible());
    services.clock.Advance(0.2);
    EXPECT_FALSE(add.IsVisible());

    // The other player, not the first one, is the one asked for.
    screen.Window("PlayerInfoWindow").Hide();
    ASSERT_TRUE(screen.Button(button(second)).Click());
    services.clock.Advance(0.2);
    ASSERT_TRUE(add.IsVisible());
    add.Click();
    EXPECT_EQ(table.human(0).friends->asked, std::vector<std::string>{second});
    services.clock.Advance(0.2);
    // Human 1 was not the one asked, yet its room delivers the menu event once; only the request
    // dialog is limited to the target.
    ASSERT_EQ(menuEvents.contents.size(), 1u);
    EXPECT_EQ(menuEvents.contents[0], EncodeAddFriendMenu());
    EXPECT_EQ(screen.Text("AddedFriendText").Text(), MatchSocial::kSentText);
    const std::vector<RecordingFriendRequestDialog::Request> request{{table.human(0).id, "Player 0"}};
    EXPECT_EQ(table.human(2).friendRequests.shown, request);
    EXPECT_TRUE(table.human(1).friendRequests.shown.empty());

    // A refused request reads as failed.
    screen.Window("AddedFriendWindow").Hide();
    table.human(0).friends->failWith = "The player is already your friend";
    add.Click();
    services.clock.Advance(0.2);
    EXPECT_TRUE(screen.Window("AddedFriendWindow").IsVisible());
    EXPECT_EQ(screen.Text("AddedFriendText").Text(), MatchSocial::kFailedText);
}

}  // namespace
}  // namespace tavorin
