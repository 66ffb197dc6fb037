// Arbitrary bytes into the web pages' form handling. The bytes up to the first line end are
// the payment page's query, the rest the confirming form's body. Checked: a decoded form
// encodes back to itself; the payment page is shown or refused, never anything else, and
// echoes the player's identities escaped; a confirmation carrying the page's token once is
// recorded, one that repeats the token or the player or is malformed is refused. The wallet is an SQLite
// file in the temporary folder.
#include "platform/Random.h"
#include "platform/sql/SqliteConnection.h"
#include "services/WalletStore.h"
#include "services/server/HttpMessage.h"
#include "services/server/WebPages.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavorin::server::FormValues;
using tavorin::server::HttpRequest;
using tavorin::server::HttpResponse;

void CheckFormRoundTrip(std::string_view text) {
    const std::optional<FormValues> form = tavorin::server::ParseForm(text);
    if (!form) return;
    std::string again;
    for (const auto& [name, value] : *form) {
        if (!again.empty()) again += '&';
        again += tavorin::server::PercentEncode(name) + "=" + tavorin::server::PercentEncode(value);
    }
    const std::optional<FormValues> reparsed = tavorin::server::ParseForm(again);
    // A piece without "=" decodes to a name with an empty value, which encodes as "name=".
    if (!reparsed || *reparsed != *form) std::abort();
}

// The token in the payment page's confirming form.
std::string TokenOf(const std::string& page) {
    const std::string mark = "name=\"token\" value=\"";
    const auto start = page.find(mark);
    if (start == std::string::npos) std::abort();
    const auto end = page.find('"', start + mark.size());
    return page.substr(start + mark.size(), end - start - mark.size());
}

struct Services {
    Services() {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tavorin-webform-fuzz-" +
               std::to_string(::getpid()) + ".sqlite";
        std::remove(path.c_str());
        wallet.ApplySchema();
    }
    ~Services() { std::remove(path.c_str()); }

    std::string path;
    tavorin::SystemRandom keys;
    tavorin::wallet::WalletStore wallet{[this] { return tavorin::sql::OpenSqlite(path); }, keys};
    tavorin::server::WebPages pages{wallet, keys, "https://tavorin.example/download"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Services services;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto newline = bytes.find('\n');
    const std::string_view query = bytes.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);
    CheckFormRoundTrip(query);
    CheckFormRoundTrip(body);

    HttpRequest show;
    show.method = "GET";
    show.path = std::string(tavorin::server::WebPages::kPaymentPath);
    show.query = std::string(query);
    show.target = show.path + "?" + show.query;
    show.version = "HTTP/1.1";
    const HttpResponse page = services.pages.Handle(show);
    // 503: the open pages of all players together are at their most.
    if (page.status != 200 && page.status != 400 && page.status != 503) std::abort();
    std::string token;
    std::string gameId;
    if (page.status == 200) {
        const auto form = tavorin::server::ParseForm(query);
        if (!form) std::abort();  // a malformed query must be refused
        // The player's identities are echoed, escaped (a raw one could be page markup).
        for (const auto& [name, value] : *form) {
            const bool echoed = name == "game_id" || (name == "user_id" && !value.empty());
            if (echoed && page.body.find(tavorin::server::EscapeHtml(value)) == std::string::npos) std::abort();
        }
        token = TokenOf(page.body);
        gameId = *tavorin::server::SingleValue(*form, "game_id");
    }

    HttpRequest confirm;
    confirm.method = "POST";
    confirm.path = show.path;
    confirm.target = show.path;
    confirm.version = "HTTP/1.1";
    confirm.headers.emplace_back("content-type", "application/x-www-form-urlencoded");
    confirm.body = (token.empty() ? std::string() : "token=" + token + "&game_id=" + tavorin::server::PercentEncode(gameId) + "&") + std::string(body);
    const HttpResponse answer = services.pages.Handle(confirm);
    if (answer.status != 200 && answer.status != 409 && answer.status != 503) std::abort();
    if (!token.empty()) {
        // The page's token and player, each once and in a well-formed form, confirm; anything
        // else is refused.
        const auto form = tavorin::server::ParseForm(confirm.body);
        const bool confirms = form && tavorin::server::ValuesOf(*form, "token").size() == 1 &&
                              tavorin::server::ValuesOf(*form, "game_id") == std::vector<std::string>{gameId};
        if (confirms != (answer.status != 409)) std::abort();
    }
    return 0;
}
