/*
 * Declares elements on a QtScreen and checks the link in both directions: setters on an element
 * change the Qt widget behind it, and clicks or keys sent to the widget come back through the
 * element's callbacks. The fixture supplies the screen, its page layout as the usual place, and
 * helpers that find a widget by element name and send key presses.
 */
#include "platform/qt/ListWidget.h"
#include "platform/qt/QtScreen.h"
#include "platform/sim/ManualClock.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// A small screen declared the way every later screen's layout is: name, kind, place.
class QtDeclaredScreen : public ::testing::Test {
protected:
    template <class W>
    W* WidgetOf(std::string_view name) {
        // An unknown name and a widget of another type both give null. The name is printed because
        // the failure is reported at this line for every caller.
        W* widget = dynamic_cast<W*>(screen_.WidgetOf(name));
        EXPECT_NE(widget, nullptr) << std::string(name);
        return widget;
    }
    static void Key(QWidget* widget, Qt::Key key, const QString& text) {
        // sendEvent delivers before it returns, so a check can follow directly. The line edit
        // inserts `text`, while Return is recognised by its key code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(widget, &press);
    }

    testing::ApplicationFirst application_;
    ManualClock clock_;
    // Must stay between clock_ and place_: the screen is given the clock, and place_ is read from
    // the finished screen.
    QtScreen screen_{"MenuScene", clock_};
    QVBoxLayout* place_ = screen_.PageLayout();
};

TEST_F(QtDeclaredScreen, TextsFollowTheirElement) {
    TextElement& name = screen_.Declare<TextElement>("PlayerName", place_);
    auto* label = WidgetOf<QLabel>("PlayerName");
    name.SetText("Asha ✓");
    name.SetColor(Color{10, 20, 30, 255});
    EXPECT_EQ(label->text(), QString::fromUtf8("Asha ✓"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(10, 20, 30));
    name.SetVisible(false);
    // isHidden tells the widget's own state; isVisible would also depend on the page being shown,
    // which the tests here don't do.
    EXPECT_TRUE(label->isHidden());
    name.SetVisible(true);
    EXPECT_FALSE(label->isHidden());
}

TEST_F(QtDeclaredScreen, AButtonClickRunsTheActionOnlyWhileInteractable) {
    ButtonElement& play = screen_.Declare<ButtonElement>("PlayButton", place_);
    int clicks = 0;
    play.SetOnClick([&] { ++clicks; });
    play.SetLabel("Play");
    auto* button = WidgetOf<QPushButton>("PlayButton");
    EXPECT_EQ(button->text(), "Play");
    // click() sends its signal before returning, so this click is counted before the button is
    // disabled.
    button->click();
    play.SetInteractable(false);
    EXPECT_FALSE(button->isEnabled());
    button->click();  // a disabled button sends nothing
    EXPECT_EQ(clicks, 1);
}

TEST_F(QtDeclaredScreen, TogglesTellTheGameOnlyOfThePlayersFlips) {
    ToggleElement& sound = screen_.Declare<ToggleElement>("SoundToggle", place_);
    std::vector<bool> told;
    sound.SetOnChanged([&](bool on) { told.push_back(on); });
    auto* box = WidgetOf<QCheckBox>("SoundToggle");
    // A change made by the game must move the box without a callback; the later click alone
    // reports, which leaves the single false in `told`.
    sound.SetOn(true);
    EXPECT_TRUE(box->isChecked());
    box->click();  // the player turns it off
    EXPECT_FALSE(sound.IsOn());
    EXPECT_EQ(told, std::vector<bool>{false});
}

TEST_F(QtDeclaredScreen, TypingReachesTheEntryAndEnterSubmitsIt) {
    TextEntryElement& code = screen_.Declare<TextEntryElement>("RoomCode", place_);
    std::vector<std::string> typed;
    std::string submitted;
    code.SetOnChanged([&](const std::string& text) { typed.push_back(text); });
    code.SetOnSubmit([&](const std::string& text) { submitted = text; });
    auto* edit = WidgetOf<QLineEdit>("RoomCode");
    code.SetText("1");  // the game's own text is shown, and not reported back
    EXPECT_EQ(edit->text(), "1");
    edit->setFocus();
    // The key is added after the "1" already shown, giving "12" and one change report. Return then
    // submits that text and must add no second entry to `typed`.
    Key(edit, Qt::Key_2, "2");
    Key(edit, Qt::Key_Return, "\r");
    EXPECT_EQ(code.Text(), "12");
    EXPECT_EQ(typed, std::vector<std::string>{"12"});
    EXPECT_EQ(submitted, "12");
}

TEST_F(QtDeclaredScreen, WindowsShowAndHideWithTheElementsDeclaredInThem) {
    WindowElement& window = screen_.Declare<WindowElement>("SettingsPanel", place_);
    // The title goes into the layout the window hands out, which makes its label a descendant of
    // the frame, so hiding the frame takes the label with it.
    TextElement& title = screen_.Declare<TextElement>("SettingsTitle", screen_.WindowLayout("SettingsPanel"));
    title.SetText("Settings");
    auto* frame = WidgetOf<QFrame>("SettingsPanel");
    EXPECT_TRUE(frame->isAncestorOf(screen_.WidgetOf("SettingsTitle")));
    window.Hide();
    EXPECT_TRUE(frame->isHidden());
    window.Show();
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(screen_.WindowLayout("SettingsTitle"), nullptr) << "only windows hold elements";
}

TEST_F(QtDeclaredScreen, ListRowsAreBuiltFromTheTemplateAndFollowTheirElements) {
    ListElement& friends = screen_.Declare<ListElement>("FriendsList", place_);
    // Ping is of a kind that has no widget, so a row is built with one label and one button, and
    // findChild can pick them by type alone.
    friends.SetRowTemplate({{"Name", ElementKind::Text}, {"Invite", ElementKind::Button}, {"Ping", ElementKind::Sound}});
    auto* list = WidgetOf<ListWidget>("FriendsList");
    std::vector<std::string> invited;
    for (const char* name : {"Ravi", "Meena"}) {
        ListRow& row = friends.AddRow();
        row.Text("Name").SetText(name);
        // `name` is captured by copy because the click comes after the loop has ended.
        row.Button("Invite").SetOnClick([&invited, name] { invited.push_back(name); });
    }
    ASSERT_EQ(list->BuiltRowCount(), 2);
    QWidget* second = list->RowWidget(1);
    EXPECT_EQ(second->findChild<QLabel*>()->text(), "Meena");
    // `second` was fetched before this change and is read after it, so the row has to update its
    // widgets in place; a rebuild would leave the pointer stale.
    friends.Row(1).Text("Name").SetText("Meena K");
    EXPECT_EQ(second->findChild<QLabel*>()->text(), "Meena K");
    second->findChild<QPushButton*>()->click();
    EXPECT_EQ(invited, std::vector<std::string>{"Meena"});
    EXPECT_TRUE(friends.Row(0).MissingElements().empty());
}

TEST_F(QtDeclaredScreen, AListClearedFromAClickOnItsOwnRowRebuildsSafely) {
    ListElement& rooms = screen_.Declare<ListElement>("RoomList", place_);
    rooms.SetRowTemplate({{"Join", ElementKind::Button}});
    auto* list = WidgetOf<ListWidget>("RoomList");
    // Clear() runs inside the click signal of a button in the very row it removes. Destroying that
    // button at once would return into a dead sender. The rows are counted after the event loop
    // has turned, so postponed work may finish first.
    rooms.AddRow().Button("Join").SetOnClick([&] {
        rooms.Clear();
        rooms.AddRow();
    });
    list->RowWidget(0)->findChild<QPushButton*>()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(list->BuiltRowCount(), 1);
    EXPECT_EQ(rooms.RowCount(), 1u);
}

TEST_F(QtDeclaredScreen, KindsWithoutAWidgetNeedNoPlaceAndOthersDo) {
    SoundElement& dice = screen_.Declare<SoundElement>("DiceSound", nullptr);
    dice.Play();
    EXPECT_EQ(dice.PlayCount(), 1);
    EXPECT_EQ(screen_.WidgetOf("DiceSound"), nullptr);
    screen_.Declare<AnimationElement>("DiceAnim", nullptr);
    // The refusal must leave nothing behind: after the throw the screen doesn't know "Loose".
    EXPECT_THROW(screen_.Declare<TextElement>("Loose", nullptr), std::logic_error);
    EXPECT_FALSE(screen_.Elements().Has("Loose"));
}

TEST_F(QtDeclaredScreen, ElementsOutliveAClosedPageHarmlessly) {
    TextElement& name = screen_.Declare<TextElement>("PlayerName", place_);
    // The label dies with the page while the element lives on, so the setter must not reach for it
    // and WidgetOf must answer null. The fixture destroys the screen later, which must not delete
    // the page a second time.
    delete screen_.Page();  // the window that held the page is gone
    name.SetText("still fine");
    EXPECT_EQ(screen_.WidgetOf("PlayerName"), nullptr);
}

}  // namespace
}  // namespace tavorin
