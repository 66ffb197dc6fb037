#pragma once
// What the server tests share: a wallet on a scratch database, the payment rows it holds,
// and reading the confirm token out of a payment page.

#include "platform/Random.h"
#include "services/WalletStore.h"
#include "services/server/HttpMessage.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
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

// What the payment page's confirm form posts, as a browser sends it: each hidden field of the
// form, its value unescaped from the page and form-encoded; empty when the page has no form.
inline std::string ConfirmBody(const std::string& html) {
    auto unescape = [](std::string text) {
        const std::pair<std::string, std::string> entities[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            bool replaced = false;
            for (const auto& [entity, plain] : entities) {
                if (text.compare(i, entity.size(), entity) == 0) {
                    out += plain;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) out += text[i++];
        }
        return out;
    };
    std::string body;
    const std::string marker = "<input type=\"hidden\" name=\"";
    for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
        const std::size_t nameStart = at + marker.size();
        const std::size_t nameEnd = html.find('"', nameStart);
        const std::string valueMarker = "value=\"";
        const std::size_t valueStart = html.find(valueMarker, nameEnd) + valueMarker.size();
        const std::size_t valueEnd = html.find('"', valueStart);
        if (!body.empty()) body += '&';
        body += html.substr(nameStart, nameEnd - nameStart) + "=" +
                PercentEncode(unescape(html.substr(valueStart, valueEnd - valueStart)));
    }
    return body;
}

}  // namespace tavorin::server::testing
