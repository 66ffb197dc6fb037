#pragma once
// The cash-out panel: turns coins into a pending payment in rupees to the player's wallet,
// identified by the mobile number. One coin is worth 0.85 rupees; at least
// MinimumCashoutCoins cashable coins are needed; the registration coins are held back until
// the first request and taken with it.
//
// Screen elements: "Mobile_Number", "CC_Text", "FR_Coins", "Rs_FromCoins_txt", "Coin_Left",
// "Error_Text", "RF_msg_Txt" (texts), "ThankYou_Dialog", "CashoutPanel" (windows),
// "Cashout_inptfield" (text entry), "Cashout_Btn" (button).

#include "services/WalletStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

class ClientWallet;
class ElementSet;

class PaytmCalculation {
public:
    PaytmCalculation(ElementSet& screen, ClientWallet& wallet);

    // The panel is shown: the held-back coins are fixed for as long as it stays open.
    void Show();
    // Every frame while the panel is shown.
    void Frame();
    void OnCashoutButtonPressed();

    static constexpr std::string_view kTooManyCoinsText = "That is more than the coins you can cash out.";

    // The rupee label's figure: x + x × (−0.15) in single precision, up to 7 significant digits.
    static std::string RupeeLabel(int coins);
    // x − x × 15 / 100 rupees, exactly, in hundredths.
    static wallet::Paise RupeesFor(int coins) { return static_cast<wallet::Paise>(coins) * 85; }

    int Curr_Coins = 0;
    int FreeReg_Coins = 0;
    int CalculatedCashout_coins = 0;
    wallet::Paise Rupees = 0;

private:
    // The entry as a whole number; absent when it holds none.
    std::optional<int> Entry() const;
    int Balance() const;

    ElementSet& screen_;
    ClientWallet& wallet_;
    bool requesting_ = false;
};

}  // namespace tavorin
