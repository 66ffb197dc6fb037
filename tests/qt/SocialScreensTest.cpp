// The friends panel, the invitation dialog and the friend-request dialog on their real Qt
// layouts (offscreen), with a scripted backend and chat service.
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/NullRoomClient.h"
#include "platform/Preferences.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/OnlineScreensLayout.h"
#include "platform/qt/QtScreen.h"
#include "platform/sim/ManualClock.h"
#include "social/ChatSession.h"
#include "social/FacebookFriendsMenu.h"
#include "social/PhotonChatListener.h"
#include "social/PhotonChatListener2.h"
#include "tests/online/SocialFakes.h"
#include "tests/qt/QtTestApplication.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::ChatScript;
using testing::ScriptedFriendsBackend;

// Typing into a line edit, key by key, as the player does.
void Type(QWidget* edit, const std::string& text) {
    // Each character goes out as its own key press whose text is what the line edit inserts; the
    // key code doesn't matter. The loop works byte by byte, so it suits plain ASCII text. The
    // events add to what the edit already holds.
    for (const char c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
        QCoreApplication::sendEvent(edit, &press);
    }
}

// Puts the friends panel and the invitation dialog on one menu screen. The order of the members
// matters: the application comes before the widgets, and the screen, chat and backend come before
// the two controllers that refer to them.
class QtSocialMenu : public ::testing::Test {
protected:
    // The layout is built before either controller starts, and the chat is started, accepted and
    // given 0.2 seconds first. The page gets a size and is shown because the tests measure a label
    // and ask isVisible, which is false while a parent is hidden.
    QtSocialMenu() {
        OnlineScreensLayout::BuildMenu(screen_);
        screen_.Page()->resize(960, 700);
        screen_.Page()->show();
        chat_.Start("me", "realtime-token");
        script_.Accept();
        clock_.Advance(0.2);
        friends_.Start();
        invitations_.Start();
        // The menu hides its own windows as the temporary menu does.
        for (const char* window : {"MenuPanel", "matchPlayersCanvas", "GameConfiguration", "EnterPrivateCodeDialog"}) {
            screen_.Elements().Window(window).Hide();
        }
        QApplication::processEvents();
    }
    // Sets up the friends and fetches them. The backend lists id "a" as "display-a" while its
    // record carries the name given here; the panel is expected to show the name from the record.
    void Open(const std::vector<std::pair<std::string, std::string>>& list) {
        for (const auto& [id, name] : list) {
            backend_.friends.push_back({id, "display-" + id});
            backend_.records[id] = ScriptedFriendsBackend::Record(name);
        }
        friends_.GetPlayfabFriends();
        // The second flush serves requests that the answers of the first may set off.
        backend_.Flush();
        backend_.Flush();
        QApplication::processEvents();
    }
    // The cast is unchecked, so the layout must keep FriendsList a ListWidget.
    ListWidget& List() { return *static_cast<ListWidget*>(screen_.WidgetOf("FriendsList")); }
    QWidget* Row(int i) { return List().RowWidget(i); }
    // Filtered rows are hidden and keep their index: with "AV" typed, Ravi is still row 2 while
    // rows 0 and 1 are hidden.
    bool RowShown(int i) { return Row(i)->isVisibleTo(screen_.Page()); }

    testing::ApplicationFirst application_;
    ManualClock clock_{1.0 / 20.0};
    MemoryLog log_;
    MemoryPreferences preferences_;
    PlayerSession player_;
    ChatScript script_;
    ChatSession chat_{ChatSessionPorts{player_, clock_, log_, script_.Factory(), "chat-app", "1.4"}};
    ScriptedFriendsBackend backend_;
    NullRoomClient room_{clock_};
    InvitationDialogSlot slot_;
    QtScreen screen_{"MenuScene", clock_};
    std::vector<std::string> joined_;
    FacebookFriendsMenu friends_{FriendsMenuPorts{screen_.Elements(), backend_, player_, log_, &chat_, nullptr,
                                                  [] { return std::string("50;room7"); }, nullptr}};
    // Joining writes the room name into joined_, which is declared earlier and so outlives this
    // controller.
    PhotonChatListener invitations_{RoomInvitationPorts{
        screen_.Elements(), preferences_, log_, room_, slot_, [] { return std::optional<std::int64_t>(100); },
        [] {}, nullptr, [] {}, [this](const std::string& room) { joined_.push_back(room); }, nullptr,
        [] { return false; }, nullptr}};
};

TEST_F(QtSocialMenu, TheFriendsPanelShowsWholeNamesFiltersAndRemovesOnlyOnceConfirmed) {
    const std::string twenty = "Abcdefghijklmnopqrst";
    Open({{"a", twenty}, {"k", "Kasim"}, {"r", "Ravi"}});
    ASSERT_TRUE(screen_.WidgetOf("FriendsPanel")->isVisible());
    ASSERT_EQ(List().BuiltRowCount(), 3);
    auto* name = Row(0)->findChild<QLabel*>("FriendName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), twenty);
    // Compares the drawn width of the twenty letters with the width the layout gave the label, so
    // it depends on the page size set in the constructor and on the events processed since.
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width()) << "the whole name fits";

    auto* filter = qobject_cast<QLineEdit*>(screen_.WidgetOf("FriendsFilterInput"));
    ASSERT_NE(filter, nullptr);
    // Upper case on purpose: "AV" must find the "av" in "Ravi", and neither of the other two names
    // contains it.
    Type(filter, "AV");
    QApplication::processEvents();
    EXPECT_FALSE(RowShown(0));
    EXPECT_FALSE(RowShown(1));
    EXPECT_TRUE(RowShown(2));
    // UserType replaces the whole text, so this clears the filter, where Type would add to it.
    // Without it Kasim's row would still be hidden when the removal is checked.
    screen_.Elements().Entry("FriendsFilterInput").UserType("");
    QApplication::processEvents();

    Row(1)->findChild<QPushButton*>("DeleteFriend")->click();
    QApplication::processEvents();
    ASSERT_TRUE(screen_.WidgetOf("RemoveFriendDialog")->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(screen_.WidgetOf("RemoveFriendDialogText"))->text(),
              "Remove Kasim from your friends?");
    qobject_cast<QPushButton*>(screen_.WidgetOf("RemoveFriendConfirmButton"))->click();
    QApplication::processEvents();
    // Confirming sends the request but leaves the row in place; it goes once the backend has
    // answered.
    EXPECT_TRUE(RowShown(1)) << "until the backend confirms";
    backend_.Answer();
    QApplication::processEvents();
    EXPECT_FALSE(RowShown(1));
    // "Kasim" contains an "a", so the filter alone would bring row 1 back. It has to stay hidden
    // because the friend was removed.
    Type(filter, "a");
    QApplication::processEvents();
    EXPECT_FALSE(RowShown(1));
    EXPECT_EQ(screen_.Elements().MissingElements(), std::vector<std::string>{});
}

TEST_F(QtSocialMenu, AnInvitationOpensTheDialogAndTheAnswerCloseIt) {
    // Delivered straight into the slot, past the chat script. This relies on the fixture having
    // started invitations_ already.
    slot_.Deliver(ChatInvitation{"asha-id", "Asha", 50, "room7"});
    QApplication::processEvents();
    ASSERT_TRUE(screen_.WidgetOf("InvitationDialog")->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(screen_.WidgetOf("InvitationText"))->text(), "Asha invite you to private room.");
    EXPECT_EQ(qobject_cast<QLabel*>(screen_.WidgetOf("InvitationFeeText"))->text(), "50");
    EXPECT_FALSE(screen_.WidgetOf("InvitationOkButton")->isVisible());
    qobject_cast<QPushButton*>(screen_.WidgetOf("InvitationAcceptButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(screen_.WidgetOf("InvitationDialog")->isVisible());
    // Exactly one join, with the room from the invitation and without its fee.
    EXPECT_EQ(joined_, std::vector<std::string>{"room7"});
    EXPECT_EQ(screen_.Elements().MissingElements(), std::vector<std::string>{});
}

// Stands apart from the fixture because it needs the match layout and not the menu. The locals
// keep the same order: application first, and requests last, so that it goes before the screen and
// backend it uses.
TEST(QtSocialMatch, TheFriendRequestDialogIsPartOfTheMatchLayout) {
    testing::ApplicationFirst application;
    ManualClock clock;
    MemoryLog log;
    ScriptedFriendsBackend backend;
    QtScreen screen(MatchLayout::kScreenName, clock);
    MatchScreenLayout::Build(screen);
    screen.Page()->resize(960, 700);
    screen.Page()->show();
    PhotonChatListener2 requests(screen.Elements(), backend, log, nullptr);
    requests.Start();
    requests.ShowFriendRequest("ravi-id", "Ravi");
    QApplication::processEvents();
    ASSERT_TRUE(screen.WidgetOf("FriendRequestDialog")->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(screen.WidgetOf("FriendRequestText"))->text(), "Ravi want to add you to Friends");
    qobject_cast<QPushButton*>(screen.WidgetOf("FriendRequestAcceptButton"))->click();
    // Accepting asks the backend, and the confirmation window is looked for after this scripted
    // answer.
    backend.Answer();
    QApplication::processEvents();
    EXPECT_TRUE(screen.WidgetOf("AddedFriendWindow")->isVisible());
    EXPECT_EQ(screen.Elements().MissingElements(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavorin
