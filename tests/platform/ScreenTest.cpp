/*
 * Exercises a Screen that runs on a hand-driven clock, in both of its lookup modes. With
 * CreateOnFirstUse an element comes into being when a test first asks for its name; with
 * LayoutOnly elements come from Add, and asking for another name is recorded as missing. The tests
 * reach elements by kind and name, play the player's part through calls such as Click, UserSet and
 * UserType, and move time with Advance, so an animation ends without waiting for real time.
 */
#include "platform/Screen.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

TEST(HeadlessScreen, CreatesElementsOnFirstUseAndKeepsTheirState) {
    ManualClock clock;
    Screen screen("GameScene", clock, ElementSet::Lookup::CreateOnFirstUse);
    screen.Text("Name").SetText("Asha");
    EXPECT_EQ(screen.Text("Name").Text(), "Asha");
    EXPECT_TRUE(screen.Has("Name"));
    // An element made on demand counts as present, so this mode has nothing to report as missing.
    EXPECT_TRUE(screen.MissingElements().empty());
}

TEST(HeadlessScreen, ButtonsRunTheirActionOnlyWhenVisibleAndInteractable) {
    ManualClock clock;
    Screen screen("s", clock, ElementSet::Lookup::CreateOnFirstUse);
    int clicks = 0;
    ButtonElement& button = screen.Button("Roll");
    button.SetOnClick([&] { ++clicks; });
    EXPECT_TRUE(button.Click());
    button.SetInteractable(false);
    EXPECT_FALSE(button.Click());
    button.SetInteractable(true);
    button.SetVisible(false);
    EXPECT_FALSE(button.Click());
    // Three clicks were tried and one ran the action. A refused click must leave the count alone
    // as well as return false.
    EXPECT_EQ(clicks, 1);
}

TEST(HeadlessScreen, TogglesAndEntriesTellTheGameOnlyAboutThePlayersChanges) {
    ManualClock clock;
    Screen screen("s", clock, ElementSet::Lookup::CreateOnFirstUse);
    std::vector<bool> toggled;
    ToggleElement& toggle = screen.Toggle("Sound");
    toggle.SetOnChanged([&](bool on) { toggled.push_back(on); });
    toggle.SetOn(true);  // the game's own change
    toggle.UserSet(false);
    // Had SetOn reported its change, the list would be {true, false}; only the UserSet call may
    // reach the callback.
    EXPECT_EQ(toggled, std::vector<bool>{false});

    std::string submitted;
    TextEntryElement& entry = screen.Entry("Code");
    entry.SetOnSubmit([&](const std::string& text) { submitted = text; });
    entry.UserType("12345678");
    entry.UserSubmit();
    EXPECT_EQ(submitted, "12345678");
}

TEST(HeadlessScreen, AnimationsEndThroughTheClockAfterTheirLength) {
    ManualClock clock;
    Screen screen("s", clock, ElementSet::Lookup::CreateOnFirstUse);
    int ended = 0;
    AnimationElement& roll = screen.Animation("DiceAnim");
    roll.Play("roll", 0.5, [&] { ++ended; });
    EXPECT_TRUE(roll.IsPlaying());
    clock.Advance(0.4);
    EXPECT_EQ(ended, 0);
    // The first step stops at 0.4 s, short of the 0.5 s length; this one brings the total to 0.6 s
    // and passes the end.
    clock.Advance(0.2);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(roll.IsPlaying());

    roll.Play("roll", 0.5, [&] { ++ended; });
    roll.Stop();
    // Stop drops the pending end, so even a full second later the count is still 1 from the first
    // run.
    clock.Advance(1.0);
    EXPECT_EQ(ended, 1);
}

TEST(HeadlessScreen, BringToFrontDrawsAboveEveryPictureSoFarIncludingListRows) {
    ManualClock clock;
    Screen screen("s", clock, ElementSet::Lookup::CreateOnFirstUse);
    PictureElement& a = screen.Image("A");
    PictureElement& b = screen.Image("B");
    a.BringToFront();
    b.BringToFront();
    EXPECT_GT(b.DrawOrder(), a.DrawOrder());
    ListRow& row = screen.List("Friends").AddRow();
    row.Image("Avatar").BringToFront();
    // The avatar was raised after both screen pictures, so "A" has to be raised again to pass it.
    // This shows that list rows and the screen share one drawing order.
    a.BringToFront();
    EXPECT_GT(a.DrawOrder(), row.Image("Avatar").DrawOrder());
}

TEST(LayoutScreen, RecordsNamesTheLayoutLacksAndKeepsTheGameRunning) {
    ManualClock clock;
    Screen screen("s", clock, ElementSet::Lookup::LayoutOnly);
    screen.Add<TextElement>("Name");
    screen.Add<ButtonElement>("Leave");
    screen.Text("Name").SetText("ok");
    screen.Text("Nmae").SetText("typo");   // not in the layout
    screen.Text("Nmae").SetText("again");  // recorded once
    screen.Text("Leave");                  // present, but as another kind
    // Entries stand in the order of the first request and pair the name with the kind asked for.
    // "Leave" exists as a button, so it is missing only as a text.
    EXPECT_EQ(screen.MissingElements(), (std::vector<std::string>{"Nmae (text)", "Leave (text)"}));
    EXPECT_FALSE(screen.Has("Nmae"));
    // A missing name still yields a working element that keeps its text between lookups, although
    // Has goes on saying no.
    EXPECT_EQ(screen.Text("Nmae").Text(), "again");
}

TEST(LayoutScreen, ListRowsFollowTheTemplate) {
    ManualClock clock;
    Screen screen("s", clock, ElementSet::Lookup::LayoutOnly);
    ListElement& list = screen.Add<ListElement>("Friends");
    list.SetRowTemplate({{"Name", ElementKind::Text}, {"Invite", ElementKind::Button}});
    ListRow& row = list.AddRow();
    row.Text("Name").SetText("Ravi");
    row.Button("Invite");
    // The template has no "Flag", so the row records it in its own list, apart from the screen's.
    row.Image("Flag");
    EXPECT_EQ(row.MissingElements(), std::vector<std::string>{"Flag (picture)"});
    EXPECT_EQ(list.RowCount(), 1u);
    list.Clear();
    EXPECT_EQ(list.RowCount(), 0u);
}

TEST(LayoutScreen, ObserversSeeEveryChange) {
    ManualClock clock;
    Screen screen("s", clock, ElementSet::Lookup::LayoutOnly);
    int changes = 0;
    // Must be set before Add: the observer is attached as the pawn is added, and it has to be
    // there when the changes below happen.
    screen.SetOnElementAdded([&](Element& e) { e.SetObserver([&](Element&) { ++changes; }); });
    PictureElement& pawn = screen.Add<PictureElement>("Pawn0_0");
    pawn.SetPosition({1, 2});
    pawn.SetPosition({1, 2});  // no change, no notice
    pawn.SetVisible(false);
    // The first move counts 1, the repeated position 0 and the hiding 1.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tavorin
