#pragma once
// What the server tests share: a wallet on a scratch database, the payment rows it holds,
// and reading the confirm token out of a payment page.

#include "platform/Random.h"
#include "services/WalletStore.h"
#include "services/server/HttpMessage.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin::server::testing {

struct PaymentRow {
    std::string customer;
    std::int64_t coins = 0;
    int status = 0;
    friend bool operator==(const PaymentRow&, const PaymentRow&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const PaymentRow& row) {
    return out << "{" << row.customer << ", " << row.coins << ", " << row.status << "}";
}

class ScratchWallet {
public:
    explicit ScratchWallet(const std::string& driver)
        : db(driver), wallet([this] { return db.Connect(); }, keys) {
        wallet.ApplySchema();
    }

    std::vector<PaymentRow> Payments() {
        std::vector<PaymentRow> rows;
        const sql::Result result =
            db.Main().Execute("SELECT CUST_ID, TXN_AMOUNT, status FROM tblpayment ORDER BY CUST_ID, TXN_AMOUNT", {});
        for (std::size_t i = 0; i < result.Size(); ++i) {
            rows.push_back({result.At(i).Text("CUST_ID"), result.At(i).Int("TXN_AMOUNT"),
                            static_cast<int>(result.At(i).Int("status"))});
        }
        return rows;
    }

    SystemRandom keys;
    sql::testing::ScratchDatabase db;
    wallet::WalletStore wallet;
};

// The hidden token of a payment page's confirm form; empty when the page has none.
inline std::string ConfirmToken(const std::string& html) {
    const std::string marker = "name=\"token\" value=\"";
    const std::size_t start = html.find(marker);
    if (start == std::string::npos) return {};
    const std::size_t end = html.find('"', start + marker.size());
    return html.substr(start + marker.size(), end - start - marker.size());
}

}  // namespace tavorin::server::testing
