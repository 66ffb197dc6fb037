#pragma once
// The buy buttons: each button's action is AddCoin(amount) with the button's coin amount.
// The amount to pay adds 18 % tax (whole-number division); the payment page is opened with
// the player's mobile number, that amount and the player id in its address, and the main
// menu is asked to check the payment table when the player comes back.

#include "config/ScreenNames.h"
#include "platform/Scheduler.h"

#include <string>
#include <string_view>

namespace tavorin {

class ClientWallet;
class Log;
class Preferences;
class SceneLoader;

// Every byte except the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX, so a
// value can never end its query key early or start another.
std::string PercentEncode(std::string_view text);

class AddingMoney {
public:
    static constexpr const char* kUrlKey = "url12";
    static constexpr const char* kWebViewScene = screen::kWebView;
    static constexpr const char* kPaymentPath = "/lib/index.php";
    static constexpr double kOpenDelay = 1.0;
    // The largest coin amount a button may carry: its price with tax still fits an int.
    static constexpr int kMaxCoins = 1'000'000'000;

    struct Ports {
        const ClientWallet& wallet;  // the player's mobile number and id
        Preferences& preferences;
        Scheduler& scheduler;
        SceneLoader& scenes;
        Log& log;
    };

    // `paymentHost` is the deployment's payment host, e.g. "http://127.0.0.1:40123".
    AddingMoney(Ports ports, std::string paymentHost);
    ~AddingMoney();
    AddingMoney(const AddingMoney&) = delete;
    AddingMoney& operator=(const AddingMoney&) = delete;

    // A buy button's action. An amount below 1 or above kMaxCoins opens nothing.
    void AddCoin(int amount);

    // The amount to pay, tax included, and the payment address of the last AddCoin.
    int Amount = 0;
    std::string ulrweb;

private:
    Ports ports_;
    std::string paymentHost_;
    Scheduler::Handle open_ = 0;
};

}  // namespace tavorin
