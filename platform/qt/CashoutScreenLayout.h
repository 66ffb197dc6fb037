#pragma once
// The layout of the cash-out screen, which the menu's "Cash out" button opens: the cash-out
// panel and, after a request, the thank-you dialog. The look follows the menu screen's.
//
//   "CashoutPanel" window: texts "Mobile_Number", "CC_Text", "FR_Coins", "RF_msg_Txt",
//                  "Rs_FromCoins_txt", "Coin_Left", "Error_Text"; text entry
//                  "Cashout_inptfield"; buttons "Cashout_Btn", "AppLinkButton",
//                  "CashoutBackButton"
//   "ThankYou_Dialog" window: "ThankYouText" text, "ThankYouOkButton" button

namespace tavorin {

class QtScreen;

class CashoutScreenLayout {
public:
    // Builds into `screen`, whose page must still be empty.
    static void Build(QtScreen& screen);
};

}  // namespace tavorin
