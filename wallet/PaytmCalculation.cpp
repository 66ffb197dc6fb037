/*
 * Runs the cash-out panel from the wallet's balance text and the player's entry. Show fixes the
 * held-back coins and proposes an amount, Frame recomputes the labels and the button's state, and
 * a press sends the request. Frame must keep running while the panel is open, because the press
 * handler checks the entry against the balance it last stored. One flag blocks further requests
 * until the wallet answers.
 */
#include "wallet/PaytmCalculation.h"

#include "config/StaticStrings.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/TextEscape.h"
#include "wallet/ClientWallet.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace tavorin {

PaytmCalculation::PaytmCalculation(ElementSet& screen, ClientWallet& wallet, AppLink appLink)
    : screen_(screen), wallet_(wallet), appLink_(std::move(appLink)) {
    screen_.Text("Error_Text").SetText(kErrorText);
    screen_.Text("RF_msg_Txt").SetText(RegistrationNotice());
    screen_.Text("ThankYouText").SetText(kThankYouText);
    screen_.Button("Cashout_Btn").SetOnClick([this] { OnCashoutButtonPressed(); });
    screen_.Button("AppLinkButton").SetOnClick([this] { (void)OpenAppLink(); });
}

std::string PaytmCalculation::RegistrationNotice() {
    return "The " + std::to_string(StaticStrings::initCoinsCountGuest) +
           " coins given at registration cannot be cashed out: they are taken from the balance with your first request.";
}

Outcome PaytmCalculation::OpenAppLink() {
    const std::string address = appLink_.webHost + kDownloadPath;
    Outcome opened = appLink_.device.OpenInBrowser(address);
    if (!opened) appLink_.log.Write("The download page " + address + " was not opened: " + opened.error);
    return opened;
}

// This figure is for display only; the amount requested comes from RupeesFor in whole hundredths.
// For 1000 coins the label reads 850 and the request carries 85000.
std::string PaytmCalculation::RupeeLabel(int coins) {
    const float x = static_cast<float>(coins);
    const float value = x + x * -0.15f;
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}

// Text that does not parse counts as 0. The wallet's initial "-1" does parse, so before loading
// the balance is -1 and nothing is offered.
std::int64_t PaytmCalculation::Balance() const { return ParseInt64(wallet_.Player_Coins).value_or(0); }

std::optional<int> PaytmCalculation::Entry() const { return ParseInt32(screen_.Entry("Cashout_inptfield").Text()); }

void PaytmCalculation::Show() {
    screen_.Text("Error_Text").SetVisible(false);
    screen_.Window("ThankYou_Dialog").Hide();
    screen_.Window("CashoutPanel").Show();
    screen_.Text("Mobile_Number").SetText(wallet_.Player_Mobile_number);
    Curr_Coins = Balance();
    // Held for the whole showing, so Frame and the press handler subtract the same amount.
    FreeReg_Coins = wallet_.FirstTractionDone ? 0 : StaticStrings::initCoinsCountGuest;
    screen_.Text("RF_msg_Txt").SetVisible(!wallet_.FirstTractionDone);
    CalculatedCashout_coins = Curr_Coins - FreeReg_Coins;
    // The entry takes what fits a cash-out request; a larger balance is offered up to that.
    const std::int64_t offered = std::min<std::int64_t>(CalculatedCashout_coins, std::numeric_limits<int>::max());
    screen_.Entry("Cashout_inptfield").SetText(offered > 0 ? std::to_string(offered) : "0");
    Frame();
}

void PaytmCalculation::Frame() {
    Curr_Coins = Balance();
    screen_.Text("CC_Text").SetText(std::to_string(Curr_Coins));
    screen_.Text("FR_Coins").SetText("- " + std::to_string(FreeReg_Coins));
    const std::optional<int> entry = Entry();
    if (entry) {
        const int x = *entry;
        // With 5000 coins, 1000 held back and 1500 entered, 2500 are left. An entry that is too
        // large makes this negative, and it is shown as such.
        const std::int64_t left = wallet_.FirstTractionDone ? Curr_Coins - x : Curr_Coins - FreeReg_Coins - x;
        screen_.Text("Coin_Left").SetText(std::to_string(left));
        screen_.Text("Rs_FromCoins_txt").SetText("= Rs. " + RupeeLabel(x));
        Rupees = RupeesFor(x);
    } else {
        screen_.Text("Coin_Left").SetText(std::to_string(Curr_Coins));
        screen_.Text("Rs_FromCoins_txt").SetText("= Rs. 0");
        Rupees = 0;
    }
    const int x = entry.value_or(0);
    // The minimum applies twice, to the cashable balance and to the entry. An entry above the
    // balance leaves the button enabled, so that the press can explain the refusal.
    const bool allowed = Curr_Coins - FreeReg_Coins >= StaticStrings::MinimumCashoutCoins &&
                         x >= StaticStrings::MinimumCashoutCoins && !requesting_;
    screen_.Button("Cashout_Btn").SetInteractable(allowed);
}

void PaytmCalculation::OnCashoutButtonPressed() {
    const int x = Entry().value_or(0);
    // The button is only enabled within the rules; a press that slipped through changes nothing.
    if (requesting_ || x < StaticStrings::MinimumCashoutCoins) return;
    TextElement& error = screen_.Text("Error_Text");
    // With 5000 coins and 1000 held back, 4000 passes and 4001 is refused.
    if (x > Curr_Coins - FreeReg_Coins) {
        error.SetText(std::string(kTooManyCoinsText));
        error.SetVisible(true);
        return;
    }
    // The entry is widened before adding, so a large one cannot overflow an int. On a first
    // request for 1500 with 1000 held back, 2500 coins are taken but only 1500 are paid for.
    const std::int64_t taken = std::int64_t{x} + (wallet_.FirstTractionDone ? 0 : FreeReg_Coins);
    requesting_ = true;
    // The answer may come back after the panel's screen has gone.
    const Outcome asked =
        wallet_.CashoutRequest(taken, RupeesFor(x), [this, alive = std::weak_ptr<int>(alive_)](bool recorded) {
        if (alive.expired()) return;
        requesting_ = false;
        if (!recorded) return;  // the panel stays open without the thank-you dialog
        screen_.Entry("Cashout_inptfield").SetText("");
        screen_.Window("ThankYou_Dialog").Show();
        screen_.Window("CashoutPanel").Hide();
    });
    // An immediate refusal never calls the callback, so the flag must be cleared here or the
    // button would stay disabled.
    if (!asked) {
        requesting_ = false;
        error.SetText(asked.error);
        error.SetVisible(true);
    }
}

}  // namespace tavorin
