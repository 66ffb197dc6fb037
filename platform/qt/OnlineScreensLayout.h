#pragma once
// The layouts of the client's screens around the match: the start screen, the menu screen
// with its windows (the temporary menu, the table screen, the code dialog, the lobby, the
// coin buttons) and the web view screen. Every element the screens' components look up is
// declared here under its name; the look follows the match screen's (dark teal page, dark
// framed windows, light text).
//
// Start screen:  "startTitle", "startStatus" texts; "PrivacyButton", "TermsButton"; the
//                sign-in choices, the splash and the sign-in dialogs with the elements named in
//                accounts/SignIn.h and accounts/SignInScreen.h; the no-connection dialog
//                (match/ConnectionLostController.h), also on the menu screen.
// Menu screen:
//   the menu     "MenuPanel" window: "nameMy", "coinsText", "menuNotice" texts; buttons
//                "TwoPlayersButton", "FourPlayersButton", "PrivateTableButton",
//                "JoinByCodeButton", "PracticeButton", "AddCoinsButton", "RefreshCoinsButton", "CashoutButton",
//                "ShopButton";
//                "AddCoinsWindow" window: "Buy10", "Buy50", "Buy100", "AddCoinsCloseButton"
//   tables       "GameConfiguration" window: "TitleText", "bidText", "MinusButton",
//                "PlusButton", "Toggles0".."Toggles2", "startGameButton", "PraticeButton",
//                "privateRoomJoin"; "dialog" window (not enough coins)
//   code dialog  "EnterPrivateCodeDialog" window: "privateCodeInput", "confirmationText",
//                "privateCodeJoinButton"; "failedDialog" window with "failedDialogOkButton"
//   lobby        "matchPlayersCanvas" window: "avatarMy", "BackButton", per seat i (0..2)
//                "OppoProgressBar<i>", "OppoAvatar<i>", "OppoAvatarImage<i>",
//                "InviteToJoinButtons<i>"; "RoomIDObject" window ("RoomIDText",
//                "ShareCodeButton", "ShareNotice"); "CancelButton", "startButtonPrivate",
//                "cancelGameButton"; "FailedToJoinRoomWindow" ("FailedToJoinRoomText",
//                "FailedToJoinRoomOkButton"); "longTimeMessage", "cantPlayNowOppo" windows;
//                sounds "playerJoin", "playerLeft"
// Web view screen: a header row with "WebBackButton", "WebHeaderText" and "StatusText"
//   (animation "StatusTextAnimation"); the web view itself fills the page below it, inside
//   the page's margins (the header takes the top 100 pixels).

namespace tavorin {

class QtScreen;

class OnlineScreensLayout {
public:
    static constexpr int kWebHeaderHeight = 100;

    // Each builds into `screen`, whose page must still be empty.
    static void BuildStart(QtScreen& screen);
    static void BuildMenu(QtScreen& screen);
    static void BuildWebView(QtScreen& screen);
};

}  // namespace tavorin
