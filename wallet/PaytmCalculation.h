#pragma once
// The cash-out panel: turns coins into a pending payment in rupees to the player's wallet,
// identified by the mobile number. One coin is worth 0.85 rupees; at least
// MinimumCashoutCoins cashable coins are needed; the registration coins are held back until
// the first request and taken with it.
//
// Screen elements: "Mobile_Number", "CC_Text", "FR_Coins", "Rs_FromCoins_txt", "Coin_Left",
// "Error_Text", "RF_msg_Txt", "ThankYouText" (texts), "ThankYou_Dialog", "CashoutPanel"
// (windows), "Cashout_inptfield" (text entry), "Cashout_Btn", "AppLinkButton" (buttons).

#include "config/StaticStrings.h"
#include "platform/Outcome.h"
#include "services/WalletStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

class ClientWallet;
class Device;
class ElementSet;
class Log;

class PaytmCalculation {
public:
    static constexpr const char* kDownloadPath = "/downloads/app.php";
    static constexpr const char* kErrorText = "That is more coins than you can cash out.";
    static constexpr const char* kThankYouText =
        "Thank you! Your request is recorded: the money will be paid to the Paytm wallet of your mobile number.";

    // Where the download page is: the system browser of `device` shows `webHost` (the
    // deployment's webServiceHost) followed by kDownloadPath; a refusal is written to `log`.
    struct AppLink {
        Device& device;
        std::string webHost;
        Log& log;
    };

    // Sets the panel's fixed texts and connects its buttons.
    PaytmCalculation(ElementSet& screen, ClientWallet& wallet, AppLink appLink);

    // The panel is shown: the held-back coins are fixed for as long as it stays open.
    void Show();
    // Every frame while the panel is shown.
    void Frame();
    void OnCashoutButtonPressed();
    // The download page in the system browser.
    Outcome OpenAppLink();

    // The notice shown while the registration coins are held back.
    static std::string RegistrationNotice();

    static constexpr std::string_view kTooManyCoinsText = "That is more than the coins you can cash out.";

    // The rupee label's figure: x + x × (−0.15) in single precision, up to 7 significant digits.
    static std::string RupeeLabel(int coins);
    // x − x × 15 / 100 rupees, exactly, in hundredths.
    static wallet::Paise RupeesFor(int coins) {
        return static_cast<wallet::Paise>(coins) * StaticStrings::cashoutPaisePerCoin;
    }

    std::int64_t Curr_Coins = 0;
    int FreeReg_Coins = 0;
    std::int64_t CalculatedCashout_coins = 0;
    wallet::Paise Rupees = 0;

private:
    // The entry as a whole number; absent when it holds none.
    std::optional<int> Entry() const;
    std::int64_t Balance() const;

    ElementSet& screen_;
    ClientWallet& wallet_;
    AppLink appLink_;
    bool requesting_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
