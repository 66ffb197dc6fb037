// How the services' HTTP server copes with a burst: 1,000 connections (or the count given)
// opened at once, each asking for a page, and the time from the start until each had its
// whole answer. Run for a static page (answered on the I/O thread; a first burst and a second
// one), for the payment page
// (the worker lane, over an SQLite wallet in the temporary folder), and for a static page
// while as many idle connections hold the server open. Prints figures; asserts nothing.
//
//   bench_HttpConnectionsBench [connections]
#include "platform/Random.h"
#include "platform/sql/SqliteConnection.h"
#include "services/WalletStore.h"
#include "services/server/HttpServer.h"
#include "services/server/LoopbackExchange.h"
#include "services/server/WebPages.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tavorin;

// Both ends of every connection live in this process.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The times of the answers that were the page (200); the others are counted apart.
void Report(const char* what, const std::vector<std::optional<server::TimedAnswer>>& answers) {
    std::vector<double> done;
    std::size_t busy = 0;
    for (const auto& answer : answers) {
        if (answer && answer->status == 200) done.push_back(answer->ms);
        if (answer && answer->status == 503) ++busy;
    }
    std::sort(done.begin(), done.end());
    auto at = [&](double share) {
        return done.empty() ? 0.0 : done[std::min(done.size() - 1, static_cast<std::size_t>(share * done.size()))];
    };
    std::printf("%-42s %5zu of %5zu got the page (%zu busy, 503)   first %6.1f ms   median %6.1f ms   p90 %6.1f ms   "
                "p99 %6.1f ms   last %6.1f ms\n",
                what, done.size(), answers.size(), busy, at(0.0), at(0.5), at(0.9), at(0.99), done.empty() ? 0.0 : done.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    RaiseDescriptorLimit();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tavorin-http-bench-" + std::to_string(::getpid()) + ".sqlite")).string();
    std::filesystem::remove(path);
    {
        SystemRandom random;
        wallet::WalletStore wallet([&path] { return sql::OpenSqlite(path); }, random);
        wallet.ApplySchema();
        server::WebPages pages(wallet, random, "https://tavorin.example/download");
        server::HttpServer::Options options;
        options.onWorkers = &server::WebPages::NeedsWallet;
        server::HttpServer http([&pages](const server::HttpRequest& request) { return pages.Handle(request); }, options);
        std::string error;
        if (!http.Start(0, error)) {
            std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
            return 1;
        }
        const std::string host = "127.0.0.1:" + std::to_string(http.Port());
        auto get = [&host](const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n"; };

        std::printf("%d connections opened at once, each asking for one page:\n", count);
        // The first burst also pays for the server's first sessions' memory; the second shows
        // the server warm.
        Report("privacy page, first burst", server::ExchangeAtOnce(http.Port(), get("/images/Sample_Privacy_Policy.html"), count));
        Report("privacy page (I/O thread)", server::ExchangeAtOnce(http.Port(), get("/images/Sample_Privacy_Policy.html"), count));
        Report("payment page (worker lane)",
               server::ExchangeAtOnce(http.Port(), get("/lib/index.php?amount=118&game_id=Bench"), count));

        // As many idle connections that never finish their request, then the same burst.
        std::vector<std::unique_ptr<server::LoopbackConnection>> idle;
        for (int i = 0; i < count; ++i) {
            idle.push_back(std::make_unique<server::LoopbackConnection>(http.Port()));
            idle.back()->Send("GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHo");
        }
        char label[64];
        std::snprintf(label, sizeof label, "privacy page, %d idle connections open", count);
        Report(label, server::ExchangeAtOnce(http.Port(), get("/images/Sample_Privacy_Policy.html"), count));
        idle.clear();
        http.Stop();
    }
    std::filesystem::remove(path);
    return 0;
}
