/*
 * Builds the widget trees of the start, menu and web view screens by declaring named elements on a
 * QtScreen and placing them in nested Qt layouts. The start and menu builders hand the page's
 * layout to helpers, which open a window and fill it in the order it reads on screen. The names
 * are the link between the steps: Find and WidgetOf take the same string that was declared, so an
 * element has to be declared before it is looked up or styled. Dialogs of the start screen are
 * built once and hidden, so showing one later needs no new widgets.
 */
#include "platform/qt/OnlineScreensLayout.h"
#include "platform/qt/SocialScreensLayout.h"

#include "platform/qt/WindowStyle.h"

#include "platform/qt/QtScreen.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace tavorin {

namespace {

// Side in pixels of a lobby seat's square pictures; the avatar inside a ring is derived from it in
// DeclareLobby.
constexpr int kSeatSide = 72;
// Shared by the rows with a coins text and the rows without one, so that the sign-in buttons end
// at the same place.
constexpr int kCoinsLabelWidth = 90;
constexpr int kRowSpacing = 8;
const char* const kNoticeStyle = "color: #ffd27a; background: transparent; border: none;";
// A framed window whose layout holds its own elements.// A plain button that closes a window through its element, so the components see it closed.
void CloseButton(QtScreen& screen, const std::string& window, QLayout* place, const QString& label) {
    // This is a plain widget and not a declared element, so it has no name to look it up by; its
    // only effect is the connection below.
    auto* button = new QPushButton(label, place->parentWidget());
    place->addWidget(button);
    // The element is looked up once, while the screen is built, so the window must already be
    // declared. The click handler keeps this bare pointer, which means the element has to live as
    // long as the button can be clicked. Using the button as the connection's context ends the
    // connection when the button is destroyed.
    Element* element = screen.Elements().Find(window);
    QObject::connect(button, &QPushButton::clicked, button, [element] { element->SetVisible(false); });
}

// Declares a picture that starts with a built-in drawing, chosen by name, and fixes its widget to
// a square so the layout cannot stretch it.
PictureElement& Picture(QtScreen& screen, const std::string& name, QLayout* place, const char* image, int side) {
    auto& picture = screen.Declare<PictureElement>(name, place);
    // The type needs its namespace here because this function has the same name and would be found
    // first. The null second member means there are no downloaded bytes, so the painter goes by
    // the name.
    picture.SetImage(tavorin::Picture{image, nullptr});
    screen.WidgetOf(name)->setFixedSize(side, side);
    return picture;
}

// Returns the line edit so that the caller can add an echo mode or a validator. The result is null
// when the element's widget is not a QLineEdit, so callers test it before use.
QLineEdit* Field(QtScreen& screen, const std::string& name, QLayout* place, const char* hint) {
    screen.Declare<TextEntryElement>(name, place);
    auto* edit = qobject_cast<QLineEdit*>(screen.WidgetOf(name));
    if (edit != nullptr) edit->setPlaceholderText(QString::fromUtf8(hint));
    return edit;
}

// An error or notice line: shown only when it has something to say.
void Notice(QtScreen& screen, const std::string& name, QLayout* place) {
    // The text starts empty and hidden, and it is hidden through the element rather than the
    // widget. The style sheet can be set only after the declaration, which is what creates the
    // widget.
    auto& line = DeclareText(screen, name, place);
    screen.WidgetOf(name)->setStyleSheet(kNoticeStyle);
    line.SetVisible(false);
}

// A pair of panels swapped while a request is on its way: the submit button, or the
// progress line in its place.
// A window element without a frame of its own: it only groups what it holds.
QBoxLayout* Panel(QtScreen& screen, const std::string& name, QLayout* place) {
    // The casts below are unchecked: they rely on a window element's widget being a QFrame whose
    // layout is a QBoxLayout. A change to what WindowElement creates has to be matched here.
    screen.Declare<WindowElement>(name, place);
    auto* frame = static_cast<QFrame*>(screen.WidgetOf(name));
    frame->setFrameShape(QFrame::NoFrame);
    auto* layout = static_cast<QBoxLayout*>(frame->layout());
    // With no margins the content lines up with its neighbours in the row, as if the panel were
    // not there.
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Both panels go into the same place, and only the progress one is hidden, so the submit button
// shows first. Whoever swaps them has to hide one and show the other. The text's name is derived:
// "OtpProgressPanel" gives "OtpProgressPanelText".
void ProgressPair(QtScreen& screen, const std::string& submit, const std::string& progress,
                  const std::string& button, const char* label, QLayout* place) {
    DeclareButton(screen, button, Panel(screen, submit, place), label);
    DeclareText(screen, progress + "Text", Panel(screen, progress, place), "Please wait…");
    screen.Elements().Find(progress)->SetVisible(false);
}

void DeclareSignInChoices(QtScreen& screen, QLayout* place) {
    QBoxLayout* choices = DeclareWindow(screen, "SignInChoices", place);
    Notice(screen, "signInNotice", choices);
    // Each row holds the button's name, its label and the name of a coins text; a null third entry
    // means the row has no such text.
    const char* const rows[][3] = {{"GuestLoginButton", "Play as guest", "GuestCoinsText"},
                                   {"IDLoginButton", "Sign in with e-mail", nullptr},
                                   {"RegisterButton", "Register with a mobile number", nullptr},
                                   {"FacebookLoginButton", "Sign in with Facebook", "FacebookCoinsText"}};
    for (const auto& [name, label, coins] : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kRowSpacing);
        choices->addLayout(row);
        DeclareButton(screen, name, row, label);
        if (coins != nullptr) {
            DeclareText(screen, coins, row);
            screen.WidgetOf(coins)->setFixedWidth(kCoinsLabelWidth);
        } else {
            // A box layout adds no spacing of its own around a spacer, so the gap is included: 90
            // for the absent label plus 8 for the spacing before it gives 98 pixels, the same
            // width as in the rows that have the label.
            row->addSpacing(kCoinsLabelWidth + kRowSpacing);
        }
    }
}

void DeclareSplash(QtScreen& screen, QLayout* place) {
    QBoxLayout* splash = DeclareWindow(screen, "LoadingCanvas", place);
    DeclareText(screen, "loadingText", splash, "Signing in…", true);
    // Hidden from the start; the sign-in choices declared before it stay visible.
    screen.Elements().Find("LoadingCanvas")->SetVisible(false);
}

void DeclareLoginDialog(QtScreen& screen, QLayout* place) {
    QBoxLayout* dialog = DeclareWindow(screen, "LoginDialog", place);
    DeclareText(screen, "loginCaption", dialog, "Sign in with your e-mail address", true);
    Field(screen, "loginDialogEmail", dialog, "E-mail address");
    // The echo mode hides the typed characters; the text read from the field is still the real
    // one.
    if (QLineEdit* password = Field(screen, "loginDialogPassword", dialog, "Password")) {
        password->setEchoMode(QLineEdit::Password);
    }
    Notice(screen, "loginInvalidEmailorPassword", dialog);
    auto* row = new QHBoxLayout;
    dialog->addLayout(row);
    DeclareButton(screen, "LoginSubmitButton", row, "Sign in");
    DeclareButton(screen, "ForgetPasswordButton", row, "Forgotten password?");
    DeclareButton(screen, "CloseLoginDialogButton", row, "Back");
    screen.Elements().Find("LoginDialog")->SetVisible(false);
}

// Declares the three windows of the registration, for the number, the code and the account, each
// hidden separately. They are siblings in the same layout, so showing one does not depend on
// another being visible.
void DeclareRegistration(QtScreen& screen, QLayout* place) {
    QBoxLayout* number = DeclareWindow(screen, "RegisterDialog", place);
    DeclareText(screen, "registerCaption", number, "Register with your mobile number", true);
    if (QLineEdit* mobile = Field(screen, "registerMobile", number, "Mobile number (10 digits)")) {
        // Typing is limited to digits, at most 15. An empty or shorter entry also passes, so the
        // validator says nothing about whether the number is complete. The line edit does not take
        // ownership of a validator, so it is made the parent to have both deleted together.
        mobile->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,15}"), mobile));
    }
    auto* numberRow = new QHBoxLayout;
    number->addLayout(numberRow);
    ProgressPair(screen, "MobileSubmitPanel", "MobileProgressPanel", "registerMobileButton", "Send me a code",
                 numberRow);
    DeclareButton(screen, "CloseRegisterDialogButton", numberRow, "Back");
    screen.Elements().Find("RegisterDialog")->SetVisible(false);

    QBoxLayout* code = DeclareWindow(screen, "verify", place);
    DeclareText(screen, "verifyCaption", code, "Enter the code sent to your number", true);
    if (QLineEdit* entry = Field(screen, "optEnter", code, "Code")) {
        // The same arrangement as for the number, with at most 8 digits; an empty code passes here
        // too.
        entry->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,8}"), entry));
    }
    Notice(screen, "otpExpiredText", code);
    DeclareButton(screen, "resendOtpButton", code, "Send a new code");
    // Hidden on its own, so it stays out of sight when the window around it is shown, until
    // something shows the button itself.
    screen.Elements().Find("resendOtpButton")->SetVisible(false);
    auto* codeRow = new QHBoxLayout;
    code->addLayout(codeRow);
    ProgressPair(screen, "OtpSubmitPanel", "OtpProgressPanel", "verifyButton", "Confirm", codeRow);
    DeclareButton(screen, "CloseVerifyButton", codeRow, "Back");
    screen.Elements().Find("verify")->SetVisible(false);

    QBoxLayout* account = DeclareWindow(screen, "IDloginCanvas", place);
    DeclareText(screen, "accountCaption", account, "Your e-mail address and nickname", true);
    Field(screen, "loginEmail", account, "E-mail address");
    Field(screen, "loginNickName", account, "Nickname");
    Notice(screen, "registerInvalidInput", account);
    auto* accountRow = new QHBoxLayout;
    account->addLayout(accountRow);
    ProgressPair(screen, "EmailNameSubmitPanel", "EmailNameProgressPanel", "registerAccountButton", "Register",
                 accountRow);
    DeclareButton(screen, "CloseIDloginButton", accountRow, "Back");
    screen.Elements().Find("IDloginCanvas")->SetVisible(false);
}

void DeclareForgetPassword(QtScreen& screen, QLayout* place) {
    QBoxLayout* dialog = DeclareWindow(screen, "ForgetPasswordDialog", place);
    DeclareText(screen, "resetCaption", dialog, "We send a link to set a new password to your e-mail address.", true);
    Field(screen, "resetPasswordEmail", dialog, "E-mail address");
    // Lies inside the dialog but has its own visibility, so the dialog opens without this line.
    Notice(screen, "resetPasswordInformationText", dialog);
    auto* row = new QHBoxLayout;
    dialog->addLayout(row);
    DeclareButton(screen, "resetPasswordButton", row, "Send the e-mail");
    DeclareButton(screen, "CloseForgetPasswordButton", row, "Back");
    screen.Elements().Find("ForgetPasswordDialog")->SetVisible(false);
}

// The no-connection dialog, on every screen that can show it; its only button quits.
void DeclareNoConnection(QtScreen& screen, QLayout* place) {
    // Both callers pass the page's layout and not an inner window's, so the dialog can be shown
    // while the other windows of the screen are hidden.
    QBoxLayout* dialog = DeclareWindow(screen, "ConnectionLostWindow", place);
    DeclareText(screen, "ConnectionLostText", dialog,
         "There is no connection to the game services. Check the network and start the game again.", true);
    DeclareButton(screen, "ConnectionLostQuitButton", dialog, "Quit");
    screen.Elements().Find("ConnectionLostWindow")->SetVisible(false);
}

void DeclareMenuPanel(QtScreen& screen, QLayout* place) {
    QBoxLayout* panel = DeclareWindow(screen, "MenuPanel", place);
    auto* who = new QHBoxLayout;
    panel->addLayout(who);
    DeclareText(screen, "nameMy", who, "", true);
    // The stretch takes the spare width, which pushes the name to the left edge and the coins to
    // the right.
    who->addStretch(1);
    DeclareText(screen, "coinsText", who, "", true);
    auto* grid = new QGridLayout;
    panel->addLayout(grid);
    const char* const buttons[][2] = {{"TwoPlayersButton", "Two players"},   {"FourPlayersButton", "Four players"},
                                      {"PrivateTableButton", "Private table"}, {"JoinByCodeButton", "Join by code"},
                                      {"PracticeButton", "Practice"},         {"AddCoinsButton", "Add coins"},
                                      {"RefreshCoinsButton", "Refresh coins"}, {"CashoutButton", "Cash out"},
                                      {"SignOutButton", "Sign out"},
                                      {"FriendsButton", "Friends"},
                                      {"ShopButton", "Shop"}};
    int i = 0;
    for (const auto& [name, label] : buttons) {
        // DeclareButton is given a layout but no row or column, so each button gets a small layout
        // of its own that fixes its cell. Hiding a button therefore does not move the others to
        // other cells.
        auto* cell = new QVBoxLayout;
        // Two columns, filled row by row: the third button, index 2, lands in row 1, column 0, and
        // the eleventh, index 10, is alone in row 5.
        grid->addLayout(cell, i / 2, i % 2);
        DeclareButton(screen, name, cell, label);
        ++i;
    }
    DeclareText(screen, "menuNotice", panel);

    // Nested in the menu panel, so it disappears whenever the panel is hidden.
    QBoxLayout* coins = DeclareWindow(screen, "AddCoinsWindow", panel);
    DeclareText(screen, "AddCoinsTitle", coins, "Buy coins on the payment page (18 % tax added):");
    auto* row = new QHBoxLayout;
    coins->addLayout(row);
    DeclareButton(screen, "Buy10", row, "10 coins");
    DeclareButton(screen, "Buy50", row, "50 coins");
    DeclareButton(screen, "Buy100", row, "100 coins");
    DeclareButton(screen, "AddCoinsCloseButton", coins, "Close");
}

void DeclareTables(QtScreen& screen, QLayout* place) {
    QBoxLayout* tables = DeclareWindow(screen, "GameConfiguration", place);
    DeclareText(screen, "TitleText", tables, "", true);
    DeclareText(screen, "ModeCaption", tables, "Rule set:");
    auto* modes = new QHBoxLayout;
    tables->addLayout(modes);
    const char* const modeNames[] = {"Classic", "Quick", "Master"};
    // The index ties the element's name to its label, so "Toggles1" reads "Quick". The bound is
    // written out and has to change together with the array.
    for (int m = 0; m < 3; ++m) {
        const std::string name = "Toggles" + std::to_string(m);
        screen.Declare<ToggleElement>(name, modes);
        static_cast<QWidget*>(screen.WidgetOf(name))->setStyleSheet(kTextStyle);
        // Sets the label through Qt's property system, which needs no knowledge of the toggle's
        // widget class, only that it has a "text" property.
        screen.WidgetOf(name)->setProperty("text", modeNames[m]);
    }
    DeclareText(screen, "FeeCaption", tables, "Entry fee:");
    auto* fee = new QHBoxLayout;
    tables->addLayout(fee);
    DeclareButton(screen, "MinusButton", fee, "−");
    DeclareText(screen, "bidText", fee, "", true);
    DeclareButton(screen, "PlusButton", fee, "+");
    auto* actions = new QHBoxLayout;
    tables->addLayout(actions);
    DeclareButton(screen, "startGameButton", actions, "Start");
    DeclareButton(screen, "PraticeButton", actions, "Practice table");
    DeclareButton(screen, "privateRoomJoin", actions, "Join with a code");
    // Works only because the window was declared at the top of this function; the button looks it
    // up at once.
    CloseButton(screen, "GameConfiguration", tables, "Back to the menu");

    // Placed inside the tables window, so closing that window takes this dialog off the screen as
    // well.
    QBoxLayout* dialog = DeclareWindow(screen, "dialog", tables);
    DeclareText(screen, "dialogText", dialog, "You do not have enough coins for this table.");
    CloseButton(screen, "dialog", dialog, "OK");
}

void DeclareCodeDialog(QtScreen& screen, QLayout* place) {
    QBoxLayout* dialog = DeclareWindow(screen, "EnterPrivateCodeDialog", place);
    DeclareText(screen, "codeCaption", dialog, "The private table's code:", true);
    // Declared directly and not through Field, since the caption above it already says what to
    // enter and no placeholder is set.
    screen.Declare<TextEntryElement>("privateCodeInput", dialog);
    DeclareText(screen, "confirmationText", dialog);
    auto* row = new QHBoxLayout;
    dialog->addLayout(row);
    DeclareButton(screen, "privateCodeJoinButton", row, "Join");
    CloseButton(screen, "EnterPrivateCodeDialog", row, "Cancel");

    // A sibling of the code dialog and not a child, so it can be shown after that dialog has
    // closed. Its button is a named element without a handler here, unlike the Cancel button
    // above.
    QBoxLayout* failed = DeclareWindow(screen, "failedDialog", place);
    DeclareText(screen, "failedText", failed, "No open table has this code.");
    DeclareButton(screen, "failedDialogOkButton", failed, "OK");
}

void DeclareLobby(QtScreen& screen, QLayout* place) {
    QBoxLayout* lobby = DeclareWindow(screen, "matchPlayersCanvas", place);
    DeclareText(screen, "lobbyTitle", lobby, "Finding players", true);
    auto* seats = new QHBoxLayout;
    lobby->addLayout(seats);
    seats->setSpacing(24);
    // This stretch and the equal one after the seats keep the row centred whatever the window's
    // width.
    seats->addStretch(1);
    auto* mine = new QVBoxLayout;
    seats->addLayout(mine);
    Picture(screen, "avatarMy", mine, "avatar/0", kSeatSide);
    DeclareText(screen, "youCaption", mine, "You");
    // One column for each of the three opponents; the index at the end of the names keeps the
    // parts of a seat together, so seat 2 has "OppoAvatar2" and "InviteToJoinButtons2".
    for (int i = 0; i < 3; ++i) {
        const std::string slot = std::to_string(i);
        auto* seat = new QVBoxLayout;
        seats->addLayout(seat);
        // The starting picture is a clock three quarters full, since the number counts
        // thousandths.
        Picture(screen, "OppoProgressBar" + slot, seat, "clock/750", kSeatSide);
        Picture(screen, "OppoAvatar" + slot, seat, "ring", kSeatSide);
        // The avatar image is laid out inside the ring's own widget, so the ring surrounds it and
        // hiding the ring hides both. Margins of 6 on each side leave 72 - 12 = 60 pixels, which
        // is the side given to the image; the two numbers must change together.
        auto* inner = new QVBoxLayout(screen.WidgetOf("OppoAvatar" + slot));
        inner->setContentsMargins(6, 6, 6, 6);
        Picture(screen, "OppoAvatarImage" + slot, inner, "avatar/1", kSeatSide - 12);
        DeclareButton(screen, "InviteToJoinButtons" + slot, seat, "Invite");
    }
    seats->addStretch(1);
    // Groups the code, its share button and the notice, so that one visibility switch covers them
    // all.
    QBoxLayout* code = DeclareWindow(screen, "RoomIDObject", lobby);
    auto* codeRow = new QHBoxLayout;
    code->addLayout(codeRow);
    DeclareText(screen, "codeLabel", codeRow, "Code:");
    DeclareText(screen, "RoomIDText", codeRow, "", true);
    DeclareButton(screen, "ShareCodeButton", codeRow, "Share");
    DeclareText(screen, "ShareNotice", code);
    auto* buttons = new QHBoxLayout;
    lobby->addLayout(buttons);
    DeclareButton(screen, "startButtonPrivate", buttons, "Start");
    DeclareButton(screen, "cancelGameButton", buttons, "Cancel");
    DeclareButton(screen, "CancelButton", buttons, "Leave the table");
    DeclareButton(screen, "BackButton", buttons, "Back");

    QBoxLayout* failed = DeclareWindow(screen, "FailedToJoinRoomWindow", lobby);
    DeclareText(screen, "FailedToJoinRoomText", failed);
    DeclareButton(screen, "FailedToJoinRoomOkButton", failed, "OK");
    QBoxLayout* wait = DeclareWindow(screen, "longTimeMessage", lobby);
    DeclareText(screen, "longTimeText", wait, "Finding players takes longer than usual…");
    QBoxLayout* cant = DeclareWindow(screen, "cantPlayNowOppo", lobby);
    DeclareText(screen, "cantPlayText", cant, "The other player cannot play now.");
    CloseButton(screen, "cantPlayNowOppo", cant, "OK");
    // Sounds have nothing to lay out, so they are declared without a place.
    screen.Declare<SoundElement>("playerJoin", nullptr);
    screen.Declare<SoundElement>("playerLeft", nullptr);
}

}  // namespace

void OnlineScreensLayout::BuildStart(QtScreen& screen) {
    PaintPage(screen);
    QVBoxLayout* page = screen.PageLayout();
    // The page has one part of stretch above the panel and two below: 300 spare pixels become 100
    // above and 200 below, which sets the panel a little above the middle.
    page->addStretch(1);
    QBoxLayout* box = DeclareWindow(screen, "StartPanel", page);
    DeclareText(screen, "startTitle", box, "", true);
    DeclareText(screen, "startStatus", box);
    DeclareSignInChoices(screen, box);
    DeclareSplash(screen, box);
    DeclareLoginDialog(screen, box);
    DeclareRegistration(screen, box);
    DeclareForgetPassword(screen, box);
    auto* links = new QHBoxLayout;
    box->addLayout(links);
    DeclareButton(screen, "PrivacyButton", links, "Privacy policy");
    DeclareButton(screen, "TermsButton", links, "Terms and conditions");
    DeclareNoConnection(screen, page);
    page->addStretch(2);
}

void OnlineScreensLayout::BuildMenu(QtScreen& screen) {
    PaintPage(screen);
    QVBoxLayout* page = screen.PageLayout();
    // The windows are siblings on the page, stacked in this order, so the ones that are visible
    // close up and no gap is left for a hidden one.
    DeclareMenuPanel(screen, page);
    DeclareLobby(screen, page);
    DeclareTables(screen, page);
    DeclareCodeDialog(screen, page);
    SocialScreensLayout::DeclareMenuSocial(screen, page);
    DeclareNoConnection(screen, page);
    page->addStretch(1);
}

void OnlineScreensLayout::BuildWebView(QtScreen& screen) {
    PaintPage(screen);
    QVBoxLayout* page = screen.PageLayout();
    page->setContentsMargins(5, 5, 5, 5);
    auto* header = new QWidget(screen.Page());
    // The top margin of 5 and the header's 90 end at 95 pixels, and 5 more reach the 100 that
    // kWebHeaderHeight reserves. Changing the margins means changing the 10 subtracted here.
    header->setFixedHeight(kWebHeaderHeight - 10);
    page->addWidget(header);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    DeclareButton(screen, "WebBackButton", row, "Back");
    auto* texts = new QVBoxLayout;
    // The stretch factor gives the texts all the width that the Back button leaves.
    row->addLayout(texts, 1);
    DeclareText(screen, "WebHeaderText", texts, "", true);
    DeclareText(screen, "StatusText", texts);
    screen.Declare<AnimationElement>("StatusTextAnimation", nullptr);
    // Keeps the header at the top and leaves the area below it empty in this layout.
    page->addStretch(1);
}

}  // namespace tavorin
