// Load of the room service on the network, with Redis publish/subscribe as the reference in
// the same run.
//
// N clients sit in rooms of N/R members each and send room events at a match's pace: every
// client rolls a die and moves a pawn about every 1-2 s (two events; --rate sets the events
// per second per client). Each event carries the sender's number, its own sequence number and
// the moment it was sent, so every receipt gives one fan-out latency (send -> that receipt),
// and a gap or reordering in a sender's sequence counts as an error.
//
// The same pattern then runs through a throwaway redis-server: one channel per room, each
// client a subscriber of its room's channel and a publisher of its events. Redis speaks RESP2
// here (hiredis 0.14), where a subscribed connection may not publish, so each client has two
// connections there, and Redis hands every message back to its own sender's subscription as
// well; those echoes are dropped, not counted.
//
// The node runs in this program (ServiceNode on SQLite files in a throwaway folder) and its
// clients sign in as the game's client does, over the wire; set-up is not measured. The
// server under load (the node's threads: its I/O thread and its store worker, or
// redis-server) runs on one core of its own, the last this process may use; the load clients
// run on a few threads on the other cores, many asynchronous sockets each.
//
// With --match it measures instead what the services' fair-play checks cost: two clients a
// room play real two-seat matches (bench/LoadMatchPlayer.h), once in rooms the node only
// relays (the roller draws its own dice) and once in rooms its referee keeps (the services
// draw the dice and judge every move), and it prints the node's CPU time per relayed event in
// each and the difference.
//
//   bench_ServicesLoad [--clients N] [--rooms R] [--seconds S] [--rate E] [--threads T]
//                      [--only node|redis]
//   bench_ServicesLoad --match [--table M] [--clients N] [--seconds S] [--rate E] [--threads T]
//                      [--rounds K] [--only relay|checked]
#include "bench/LoadMatchPlayer.h"
#include "platform/Log.h"
#include "protocol/RoomMessage.h"
#include "protocol/ServiceCalls.h"
#include "protocol/ServiceWire.h"
#include "rules/GameEvents.h"
#include "rules/MatchEvents.h"
#include "services/server/NodeStorage.h"
#include "services/server/ServiceNode.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <hiredis/hiredis.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

struct Options {
    int clients = 2000;
    int rooms = 0;  // 0: one room of four per four clients
    double seconds = 20;
    double rate = 4.0 / 3.0;  // events per second per client: a roll and a move every 1.5 s on average
    int threads = 4;
    double drainSeconds = 2;  // after sending stops, how long receipts are still awaited
    bool runNode = true;
    bool runRedis = true;
    // The match mode: relayed matches against checked ones instead of the node against Redis.
    bool match = false;
    std::string table = "QuickTwoPlayer10";  // the checked rooms' "m" property
    bool runRelay = true;
    bool runChecked = true;
    int rounds = 1;  // relay and checked runs, in turn
};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void Die(const std::string& what) {
    std::fprintf(stderr, "bench_ServicesLoad: %s\n", what.c_str());
    std::exit(2);
}

// ---------------------------------------------------------------------------------------------
// Cores: the server gets the last core this process may use, the load threads the others.

struct Cores {
    int server = -1;
    std::vector<int> load;
    int online = 0;
};

Cores PickCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) Die("sched_getaffinity failed");
    Cores cores;
    cores.online = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> all;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) all.push_back(cpu);
    if (all.size() < 2) Die("needs at least two cores: one for the server, one for the load");
    cores.server = all.back();
    all.pop_back();
    cores.load = all;
    return cores;
}

cpu_set_t CpuSet(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

// Pins the calling thread; threads it starts afterwards inherit the set.
void PinThisThread(const std::vector<int>& cpus) {
    cpu_set_t set = CpuSet(cpus);
    if (sched_setaffinity(0, sizeof set, &set) != 0) Die("sched_setaffinity failed");
}

std::string CoreList(const std::vector<int>& cpus) {
    // Ranges, e.g. "0-13".
    std::string out;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(cpus[i]);
        if (j > i) out += '-' + std::to_string(cpus[j]);
        i = j + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The figures of one load thread; only that thread touches them while the run goes on.

struct Tally {
    std::uint64_t sent = 0;
    std::uint64_t delivered = 0;
    std::uint64_t errors = 0;
    std::uint64_t timeouts = 0;
    std::vector<std::int64_t> latencies;  // nanoseconds, one per receipt
    // Match runs only.
    std::uint64_t rollRequests = 0;  // RollDice sent: each stands for the DiceRoll the services draw
    std::uint64_t matches = 0;       // matches begun
    std::uint64_t ended = 0;         // matches played to their end
    std::uint64_t turns = 0;         // turns of the matches played to their end
    std::uint64_t deadBoards = 0;    // of those, ended by a dead board
};

// An event's content: "<move>|<sender>|<sequence>|<sent ns>". The move is what a match sends
// ("5" for a roll, "3,1" for a pawn and its steps); the rest is the measurement's.
std::string EventText(std::string_view move, int sender, std::uint64_t sequence, std::int64_t sentNs) {
    std::string text(move);
    text += '|';
    text += std::to_string(sender);
    text += '|';
    text += std::to_string(sequence);
    text += '|';
    text += std::to_string(sentNs);
    return text;
}

bool ParseEvent(std::string_view text, int& sender, std::uint64_t& sequence, std::int64_t& sentNs) {
    std::size_t bar = text.find('|');
    if (bar == std::string_view::npos) return false;
    const char* p = text.data() + bar + 1;
    const char* end = text.data() + text.size();
    int senderValue = 0;
    std::uint64_t sequenceValue = 0;
    std::int64_t sentValue = 0;
    auto [a, e1] = std::from_chars(p, end, senderValue);
    if (e1 != std::errc() || a == end || *a != '|') return false;
    auto [b, e2] = std::from_chars(a + 1, end, sequenceValue);
    if (e2 != std::errc() || b == end || *b != '|') return false;
    auto [c, e3] = std::from_chars(b + 1, end, sentValue);
    if (e3 != std::errc() || c != end) return false;
    sender = senderValue;
    sequence = sequenceValue;
    sentNs = sentValue;
    return true;
}

// Shared by every client of one run.
struct RunState {
    const Options* options = nullptr;
    int roomSize = 4;
    std::atomic<bool> sending{false};
    std::atomic<bool> measuring{false};  // inside the measured window (sending, past any warm-up)
    std::atomic<bool> closing{false};  // the run is over: members leaving are no errors
    std::atomic<int> ready{0};    // clients (or links) set up
    std::atomic<int> joined{0};   // node clients in their room
    std::atomic<int> full{0};     // node clients whose room holds all its members
    std::atomic<int> failed{0};   // set-ups that failed
    std::atomic<int> reports{0};  // problems printed, to print only the first few
};

// What one client keeps of its room-mates' sequences, to see gaps and reordering.
class SequenceCheck {
public:
    explicit SequenceCheck(int roomSize) : next_(static_cast<std::size_t>(roomSize), 0) {}
    // Whether `sequence` is the next one expected of the member in `seat`.
    bool Accept(int seat, std::uint64_t sequence) {
        if (seat < 0 || static_cast<std::size_t>(seat) >= next_.size()) return false;
        bool inOrder = sequence == next_[static_cast<std::size_t>(seat)];
        next_[static_cast<std::size_t>(seat)] = sequence + 1;
        return inOrder;
    }
    std::uint64_t Received(int seat) const { return next_[static_cast<std::size_t>(seat)]; }

private:
    std::vector<std::uint64_t> next_;
};

// The pace of one client: a roll, then a move a little later, then a pause; the whole cycle
// takes 2/rate seconds on average, spread evenly between 2/3 and 4/3 of that.
class Pacer {
public:
    Pacer(double rate, std::uint32_t seed) : cycle_(2.0 / rate), random_(seed) {}
    // Delay before the first roll: anywhere in one cycle, so the clients do not start together.
    double FirstDelay() { return std::uniform_real_distribution<double>(0, cycle_)(random_); }
    // Delay from a roll to its move.
    double MoveDelay() { return std::uniform_real_distribution<double>(0.1, 0.3)(random_) * cycle_; }
    // Delay from a move to the next roll, so that roll to roll is 2/3..4/3 of a cycle.
    double NextRollDelay(double moveDelay) {
        return std::uniform_real_distribution<double>(cycle_ * 2 / 3, cycle_ * 4 / 3)(random_) - moveDelay;
    }
    std::string Roll() { return std::to_string(std::uniform_int_distribution<int>(1, 6)(random_)); }
    std::string Move() {
        return std::to_string(std::uniform_int_distribution<int>(0, 3)(random_)) + ',' +
               std::to_string(std::uniform_int_distribution<int>(1, 6)(random_));
    }

private:
    double cycle_;
    std::mt19937 random_;
};

asio::steady_timer::duration Seconds(double s) {
    return std::chrono::duration_cast<asio::steady_timer::duration>(std::chrono::duration<double>(s));
}

// ---------------------------------------------------------------------------------------------
// Load threads: one io_context each, run by one thread on the load cores.

class LoadThreads {
public:
    // `group` consecutive clients share a thread (the members of a match room, which share
    // their pair's bookkeeping).
    LoadThreads(int count, const std::vector<int>& cores, int group = 1) : cores_(cores), group_(group) {
        for (int i = 0; i < count; ++i) {
            contexts_.push_back(std::make_unique<asio::io_context>(1));
            guards_.push_back(std::make_unique<Guard>(contexts_.back()->get_executor()));
            tallies_.push_back(std::make_unique<Tally>());
        }
    }
    ~LoadThreads() { Stop(); }

    void Start() {
        for (auto& context : contexts_) {
            asio::io_context* c = context.get();
            threads_.emplace_back([this, c] {
                cpu_set_t set = CpuSet(cores_);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
                c->run();
            });
        }
    }
    void Stop() {
        guards_.clear();
        for (auto& context : contexts_) context->stop();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }
    int Count() const { return static_cast<int>(contexts_.size()); }
    int ThreadOf(int client) const { return (client / group_) % Count(); }
    asio::io_context& Context(int client) { return *contexts_[static_cast<std::size_t>(ThreadOf(client))]; }
    Tally& TallyOf(int client) { return *tallies_[static_cast<std::size_t>(ThreadOf(client))]; }
    // Runs `job` on every load thread and waits until all have run it.
    void OnEveryThread(const std::function<void(int thread)>& job) {
        std::atomic<int> left{Count()};
        for (int i = 0; i < Count(); ++i)
            asio::post(*contexts_[static_cast<std::size_t>(i)], [&, i] {
                job(i);
                left.fetch_sub(1);
            });
        while (left.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Tally Merged() const {
        Tally all;
        for (const auto& t : tallies_) {
            all.sent += t->sent;
            all.delivered += t->delivered;
            all.errors += t->errors;
            all.timeouts += t->timeouts;
            all.rollRequests += t->rollRequests;
            all.matches += t->matches;
            all.ended += t->ended;
            all.turns += t->turns;
            all.deadBoards += t->deadBoards;
            all.latencies.insert(all.latencies.end(), t->latencies.begin(), t->latencies.end());
        }
        return all;
    }

private:
    using Guard = asio::executor_work_guard<asio::io_context::executor_type>;
    std::vector<int> cores_;
    int group_;
    std::vector<std::unique_ptr<asio::io_context>> contexts_;
    std::vector<std::unique_ptr<Guard>> guards_;
    std::vector<std::unique_ptr<Tally>> tallies_;
    std::vector<std::thread> threads_;
};

// Waits until `count` set-ups are done (or one failed, or `limit` passed); says whether all were.
bool AwaitReady(RunState& state, std::atomic<int>& ready, int count, double limit, const char* what) {
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    while (ready.load() < count && state.failed.load() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ready.load() == count) return true;
    std::fprintf(stderr, "bench_ServicesLoad: %s: %d of %d ready, %d failed\n", what, ready.load(), count,
                 state.failed.load());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Printing.

struct Figures {
    const char* name = "";
    bool ran = false;
    std::string note;  // why it did not run
    int clients = 0;
    int rooms = 0;
    double seconds = 0;
    double serverCpu = -1;  // the server core's share used by the server while sending (1 = all of it)
    double serverCpuSeconds = 0;  // the server threads' CPU time while sending
    Tally tally;
    std::uint64_t nodeLines = 0;  // what the node logged (match runs)
    std::uint64_t refereeDeadBoards = 0;  // matches its referee ended on a dead board
    std::vector<std::string> firstNodeLines;
    std::uint64_t expected = 0;  // receipts the sent events should have made
};

double Percentile(const std::vector<std::int64_t>& sorted, double p) {
    if (sorted.empty()) return 0;
    std::size_t rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    if (rank == 0) rank = 1;
    return static_cast<double>(sorted[rank - 1]) / 1e6;
}

void Print(Figures& f, int roomSize) {
    if (!f.ran) {
        std::printf("[%s] not run: %s\n", f.name, f.note.c_str());
        return;
    }
    std::sort(f.tally.latencies.begin(), f.tally.latencies.end());
    const Tally& t = f.tally;
    std::printf("[%s] clients %d  rooms %d  duration %.2f s\n", f.name, f.clients, f.rooms, f.seconds);
    std::printf("[%s] events sent %llu (%.1f/s)  delivered %llu of %llu (%.1f/s, fan-out %d)\n", f.name,
                static_cast<unsigned long long>(t.sent), static_cast<double>(t.sent) / f.seconds,
                static_cast<unsigned long long>(t.delivered), static_cast<unsigned long long>(f.expected),
                static_cast<double>(t.delivered) / f.seconds, roomSize - 1);
    std::printf("[%s] fan-out latency p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", f.name,
                Percentile(t.latencies, 0.50), Percentile(t.latencies, 0.99),
                t.latencies.empty() ? 0.0 : static_cast<double>(t.latencies.back()) / 1e6);
    if (f.serverCpu >= 0) std::printf("[%s] server threads used %.0f%% of their core while sending\n", f.name, 100 * f.serverCpu);
    std::printf("[%s] errors %llu  timeouts %llu\n", f.name, static_cast<unsigned long long>(t.errors),
                static_cast<unsigned long long>(t.timeouts));
}

// The match runs' cost per event, defined once for both.
constexpr const char* kCostDefinition =
    "cost per event = CPU time of the node's threads (the scheduler's run time, schedstat) in the measured\n"
    "window / events the node relayed in it: every event a client raised and the node passed on to the\n"
    "room, and every DiceRoll the services drew (a RollDice request is consumed by the referee; its\n"
    "DiceRoll, the event the room sees in place of the roller's own, is the one counted)";

double CostPerEvent(const Figures& f) {
    return f.tally.sent == 0 ? 0 : 1e6 * f.serverCpuSeconds / static_cast<double>(f.tally.sent);
}

void PrintMatch(Figures& f) {
    if (!f.ran) {
        std::printf("[%s] not run: %s\n", f.name, f.note.c_str());
        return;
    }
    std::sort(f.tally.latencies.begin(), f.tally.latencies.end());
    const Tally& t = f.tally;
    std::printf("[%s] clients %d  rooms %d  duration %.2f s  matches begun %llu, ended %llu (%.0f turns each, %llu on a dead board)\n",
                f.name, f.clients, f.rooms, f.seconds, static_cast<unsigned long long>(t.matches),
                static_cast<unsigned long long>(t.ended), t.ended ? static_cast<double>(t.turns) / static_cast<double>(t.ended) : 0.0,
                static_cast<unsigned long long>(t.deadBoards));
    std::printf("[%s] events relayed %llu (%.1f/s)", f.name, static_cast<unsigned long long>(t.sent),
                static_cast<double>(t.sent) / f.seconds);
    if (t.rollRequests > 0)
        std::printf(", %llu of them DiceRolls the services drew", static_cast<unsigned long long>(t.rollRequests));
    std::printf("; receipts %llu of %llu\n", static_cast<unsigned long long>(t.delivered),
                static_cast<unsigned long long>(f.expected));
    std::printf("[%s] server threads %.3f s CPU (%.1f%% of their core): %.2f us per relayed event\n", f.name,
                f.serverCpuSeconds, 100 * f.serverCpu, CostPerEvent(f));
    std::printf("[%s] fan-out latency p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", f.name, Percentile(t.latencies, 0.50),
                Percentile(t.latencies, 0.99), t.latencies.empty() ? 0.0 : static_cast<double>(t.latencies.back()) / 1e6);
    std::printf("[%s] errors %llu  timeouts %llu  node log lines %llu", f.name, static_cast<unsigned long long>(t.errors),
                static_cast<unsigned long long>(t.timeouts), static_cast<unsigned long long>(f.nodeLines));
    if (f.refereeDeadBoards > 0)
        std::printf(" (the referee ended %llu matches on a dead board)", static_cast<unsigned long long>(f.refereeDeadBoards));
    std::printf("\n");
    for (const std::string& line : f.firstNodeLines) std::printf("[%s]   node: %s\n", f.name, line.c_str());
}

// ---------------------------------------------------------------------------------------------
// Redis: a throwaway server on a free loopback port, no persistence, pinned to the server core.

int FreeLoopbackPort() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

class RedisServer {
public:
    RedisServer(int core, int maxClients) {
        char folder[] = "/tmp/tavorin-load-redis-XXXXXX";
        if (!mkdtemp(folder)) Die("mkdtemp failed");
        folder_ = folder;
        port_ = FreeLoopbackPort();
        std::string port = std::to_string(port_);
        std::string clients = std::to_string(maxClients);
        pid_ = fork();
        if (pid_ < 0) Die("fork failed");
        if (pid_ == 0) {
            // Goes when this program goes, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            std::vector<int> only{core};
            cpu_set_t set = CpuSet(only);
            sched_setaffinity(0, sizeof set, &set);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDOUT_FILENO);
            execlp("redis-server", "redis-server", "--bind", "127.0.0.1", "--port", port.c_str(), "--save", "",
                   "--appendonly", "no", "--dir", folder_.c_str(), "--maxclients", clients.c_str(),
                   "--protected-mode", "no", "--loglevel", "warning", static_cast<char*>(nullptr));
            std::perror("redis-server");
            _exit(127);
        }
    }
    ~RedisServer() { Stop(); }

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }

    // Waits until the server answers PING.
    bool AwaitUp(double limit) {
        auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
        while (Clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            timeval timeout{0, 200000};
            redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, timeout);
            if (c && !c->err) {
                const char* argv[] = {"PING"};
                auto* reply = static_cast<redisReply*>(redisCommandArgv(c, 1, argv, nullptr));
                bool up = reply && reply->type == REDIS_REPLY_STATUS;
                if (reply) freeReplyObject(reply);
                redisFree(c);
                if (up) return true;
            } else if (c) {
                redisFree(c);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (!folder_.empty()) {
            std::string cleanup = folder_ + "/dump.rdb";
            unlink(cleanup.c_str());
            rmdir(folder_.c_str());
            folder_.clear();
        }
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string folder_;
};

// One connection to Redis: commands formatted by hiredis from their argv, replies read by
// hiredis's reader, the bytes moved by Asio. Commands written while a write is under way are
// gathered and go out together with the next write.
class RedisLink {
public:
    using ReplyHandler = std::function<void(redisReply*)>;
    using ErrorHandler = std::function<void(const std::string&)>;

    explicit RedisLink(asio::io_context& io) : socket_(io), reader_(redisReaderCreate()) {}
    ~RedisLink() { redisReaderFree(reader_); }
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    void Connect(int port, std::function<void()> connected, ReplyHandler onReply, ErrorHandler onError) {
        onReply_ = std::move(onReply);
        onError_ = std::move(onError);
        tcp::endpoint server(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
        socket_.async_connect(server, [this, connected = std::move(connected)](error_code ec) {
            if (ec) return Fail("connect: " + ec.message());
            socket_.set_option(tcp::no_delay(true));
            connected_ = true;
            Read();
            if (!pending_.empty()) Write();
            connected();
        });
    }

    void Command(std::initializer_list<std::string_view> args) {
        std::array<const char*, 4> argv{};
        std::array<std::size_t, 4> lengths{};
        int argc = 0;
        for (std::string_view arg : args) {
            argv[static_cast<std::size_t>(argc)] = arg.data();
            lengths[static_cast<std::size_t>(argc)] = arg.size();
            ++argc;
        }
        char* command = nullptr;
        int length = redisFormatCommandArgv(&command, argc, argv.data(), lengths.data());
        if (length < 0) return Fail("cannot format a command");
        pending_.append(command, static_cast<std::size_t>(length));
        redisFreeCommand(command);
        if (connected_ && !writing_) Write();
    }

    void Close() {
        error_code ignored;
        socket_.close(ignored);
        closed_ = true;
    }

private:
    void Write() {
        writing_ = true;
        inFlight_.swap(pending_);
        pending_.clear();
        asio::async_write(socket_, asio::buffer(inFlight_), [this](error_code ec, std::size_t) {
            writing_ = false;
            if (ec) return Fail("write: " + ec.message());
            if (!pending_.empty()) Write();
        });
    }

    void Read() {
        socket_.async_read_some(asio::buffer(input_), [this](error_code ec, std::size_t bytes) {
            if (ec) return Fail("read: " + ec.message());
            if (redisReaderFeed(reader_, input_.data(), bytes) != REDIS_OK) return Fail("bad reply bytes");
            for (;;) {
                void* reply = nullptr;
                if (redisReaderGetReply(reader_, &reply) != REDIS_OK) return Fail("bad reply");
                if (!reply) break;
                onReply_(static_cast<redisReply*>(reply));
                freeReplyObject(reply);
            }
            Read();
        });
    }

    void Fail(const std::string& what) {
        if (closed_) return;
        closed_ = true;
        error_code ignored;
        socket_.close(ignored);
        onError_(what);
    }

    tcp::socket socket_;
    redisReader* reader_;
    std::array<char, 16384> input_{};
    std::string pending_;
    std::string inFlight_;
    bool connected_ = false;
    bool writing_ = false;
    bool closed_ = false;
    ReplyHandler onReply_;
    ErrorHandler onError_;
};

// One load client on Redis: a subscriber of its room's channel and a publisher of its events.
class RedisClient {
public:
    RedisClient(asio::io_context& io, Tally& tally, RunState& state, int index)
        : tally_(tally),
          state_(state),
          index_(index),
          seat_(index % state.roomSize),
          channel_("room:" + std::to_string(index / state.roomSize)),
          subscriber_(io),
          publisher_(io),
          timer_(io),
          sequences_(state.roomSize),
          pacer_(state.options->rate, static_cast<std::uint32_t>(index) * 2654435761u + 1) {}

    void Start(int port) {
        subscriber_.Connect(
            port, [this] { subscriber_.Command({"SUBSCRIBE", channel_}); },
            [this](redisReply* reply) { OnSubscriberReply(reply); },
            [this](const std::string& what) { OnError("subscriber " + what); });
        publisher_.Connect(
            port, [this] { state_.ready.fetch_add(1); },
            [this](redisReply* reply) {
                if (reply->type == REDIS_REPLY_ERROR) ++tally_.errors;
            },
            [this](const std::string& what) { OnError("publisher " + what); });
    }

    void StartSending() {
        timer_.expires_after(Seconds(pacer_.FirstDelay()));
        timer_.async_wait([this](error_code ec) {
            if (!ec) Roll();
        });
    }

    void StopSending() { timer_.cancel(); }

    // The receipts this client's events should make, one per other member.
    std::uint64_t Expected() const { return sent_ * static_cast<std::uint64_t>(state_.roomSize - 1); }

    void Close() {
        timer_.cancel();
        subscriber_.Close();
        publisher_.Close();
    }

private:
    void Roll() {
        if (!state_.sending.load(std::memory_order_relaxed)) return;
        Send(pacer_.Roll());
        double moveDelay = pacer_.MoveDelay();
        timer_.expires_after(Seconds(moveDelay));
        timer_.async_wait([this, moveDelay](error_code ec) {
            if (!ec) Move(moveDelay);
        });
    }

    void Move(double moveDelay) {
        if (!state_.sending.load(std::memory_order_relaxed)) return;
        Send(pacer_.Move());
        timer_.expires_after(Seconds(pacer_.NextRollDelay(moveDelay)));
        timer_.async_wait([this](error_code ec) {
            if (!ec) Roll();
        });
    }

    void Send(const std::string& move) {
        std::string text = EventText(move, seat_, sent_, NowNs());
        ++sent_;
        ++tally_.sent;
        publisher_.Command({"PUBLISH", channel_, text});
    }

    void OnSubscriberReply(redisReply* reply) {
        std::int64_t now = NowNs();
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 3 || reply->element[0]->type != REDIS_REPLY_STRING) {
            ++tally_.errors;
            return;
        }
        std::string_view kind(reply->element[0]->str, reply->element[0]->len);
        if (kind == "subscribe") {
            state_.ready.fetch_add(1);
            return;
        }
        if (kind != "message" || reply->element[2]->type != REDIS_REPLY_STRING) {
            ++tally_.errors;
            return;
        }
        int sender = 0;
        std::uint64_t sequence = 0;
        std::int64_t sentNs = 0;
        if (!ParseEvent(std::string_view(reply->element[2]->str, reply->element[2]->len), sender, sequence, sentNs)) {
            ++tally_.errors;
            return;
        }
        if (sender == seat_) return;  // Redis's echo of this client's own event
        if (!sequences_.Accept(sender, sequence)) ++tally_.errors;
        ++tally_.delivered;
        tally_.latencies.push_back(now - sentNs);
    }

    void OnError(const std::string& what) {
        ++tally_.errors;
        if (!reported_) {
            reported_ = true;
            if (!state_.sending.load()) state_.failed.fetch_add(1);
            if (state_.failed.load() <= 5) std::fprintf(stderr, "redis client %d: %s\n", index_, what.c_str());
        }
    }

    Tally& tally_;
    RunState& state_;
    int index_;
    int seat_;
    std::string channel_;
    RedisLink subscriber_;
    RedisLink publisher_;
    asio::steady_timer timer_;
    SequenceCheck sequences_;
    Pacer pacer_;
    std::uint64_t sent_ = 0;
    bool reported_ = false;
};

// Whether the thread whose /proc folder is `task` may run on `core` alone: a server thread.
bool PinnedTo(const std::filesystem::path& task, int core) {
    std::ifstream status(task / "status");
    std::string line;
    bool pinned = false;
    while (std::getline(status, line))
        if (line.rfind("Cpus_allowed_list:", 0) == 0) {
            std::string cpus = line.substr(line.find_first_not_of(" \t", 18));
            pinned = cpus == std::to_string(core);
        }
    return pinned;
}

// CPU time (seconds) of the threads of process `pid` (0: this one) that may run on `core`
// alone: the server's threads.
double PinnedCpuSeconds(pid_t pid, int core) {
    std::string tasks = pid == 0 ? "/proc/self/task" : "/proc/" + std::to_string(pid) + "/task";
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        if (!PinnedTo(task.path(), core)) continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        // After the name: state (3), then fields 4..13, utime (14), stime (15).
        std::string field;
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        double utime = 0, stime = 0;
        if (fields >> utime >> stime) total += (utime + stime) / tick;
    }
    return total;
}

// The same threads' time on the CPU as the scheduler counts it (schedstat, nanoseconds),
// which the match runs compare: the ticks behind utime and stime charge a whole tick to
// whatever runs when it strikes, and a core that is mostly idle between short bursts of work
// is charged by chance. Falls back to the ticks where the kernel keeps no schedstat.
double PinnedRunSeconds(int core) {
    double total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (!PinnedTo(task.path(), core)) continue;
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t runNs = 0;
        if (!(schedstat >> runNs)) return PinnedCpuSeconds(0, core);
        total += static_cast<double>(runNs) / 1e9;
    }
    return total;
}

struct Sending {
    double seconds = 0;
    double serverCpu = -1;
    double serverCpuSeconds = 0;
};

// Runs `job` for every client on the client's own load thread, and waits until all have run.
template <class Client>
void OnEachClient(LoadThreads& threads, std::vector<std::unique_ptr<Client>>& clients,
                  const std::function<void(Client&)>& job) {
    threads.OnEveryThread([&](int thread) {
        for (std::size_t i = 0; i < clients.size(); ++i)
            if (threads.ThreadOf(static_cast<int>(i)) == thread) job(*clients[i]);
    });
}

// Runs the sending on clients already set up: starts them, waits --seconds, stops them,
// waits the drain. Returns the measured sending time. With a warm-up the clients start that
// long before the measured window opens (state.measuring).
template <class Client>
Sending RunSending(LoadThreads& threads, std::vector<std::unique_ptr<Client>>& clients, RunState& state,
                   const std::function<double()>& serverCpuSeconds, double warmUp = 0) {
    state.sending.store(true);
    if (warmUp > 0) {
        OnEachClient<Client>(threads, clients, [&](Client& c) { c.StartSending(); });
        std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
    }
    state.measuring.store(true);
    auto start = Clock::now();
    double cpuAtStart = serverCpuSeconds();
    if (warmUp <= 0) OnEachClient<Client>(threads, clients, [&](Client& c) { c.StartSending(); });
    std::this_thread::sleep_for(std::chrono::duration<double>(state.options->seconds));
    state.measuring.store(false);
    state.sending.store(false);
    auto end = Clock::now();
    double cpuAtEnd = serverCpuSeconds();
    OnEachClient<Client>(threads, clients, [&](Client& c) { c.StopSending(); });
    std::this_thread::sleep_for(std::chrono::duration<double>(state.options->drainSeconds));
    Sending sending;
    sending.seconds = std::chrono::duration<double>(end - start).count();
    sending.serverCpuSeconds = cpuAtEnd - cpuAtStart;
    sending.serverCpu = sending.serverCpuSeconds / sending.seconds;
    return sending;
}

template <class Client>
void CloseAll(LoadThreads& threads, std::vector<std::unique_ptr<Client>>& clients, RunState& state) {
    state.closing.store(true);
    OnEachClient<Client>(threads, clients, [&](Client& c) { c.Close(); });
}

template <class Client>
void Settle(Figures& figures, LoadThreads& threads, std::vector<std::unique_ptr<Client>>& clients) {
    figures.tally = threads.Merged();
    std::uint64_t expected = 0;
    for (const auto& client : clients) expected += client->Expected();
    figures.expected = expected;
    // A receipt that did not come within the drain is a timeout.
    if (figures.tally.delivered < expected) figures.tally.timeouts += expected - figures.tally.delivered;
}

Figures RunRedis(const Options& options, const Cores& cores) {
    Figures figures;
    figures.name = "redis";
    figures.clients = options.clients;
    figures.rooms = options.rooms;
    RedisServer server(cores.server, 2 * options.clients + 64);
    if (!server.AwaitUp(10)) {
        figures.note = "redis-server did not start";
        return figures;
    }
    RunState state;
    state.options = &options;
    state.roomSize = options.clients / options.rooms;
    LoadThreads threads(options.threads, cores.load);
    std::vector<std::unique_ptr<RedisClient>> clients;
    for (int i = 0; i < options.clients; ++i)
        clients.push_back(std::make_unique<RedisClient>(threads.Context(i), threads.TallyOf(i), state, i));
    threads.Start();
    OnEachClient<RedisClient>(threads, clients, [&](RedisClient& c) { c.Start(server.Port()); });
    // Each client counts twice: its subscription confirmed and its publisher connected.
    if (!AwaitReady(state, state.ready, 2 * options.clients, 60, "redis set-up")) {
        CloseAll(threads, clients, state);
        threads.Stop();
        figures.note = "set-up failed";
        return figures;
    }
    Sending sending = RunSending(threads, clients, state, [&] { return PinnedCpuSeconds(server.Pid(), cores.server); });
    figures.seconds = sending.seconds;
    figures.serverCpu = sending.serverCpu;
    CloseAll(threads, clients, state);
    threads.Stop();
    Settle(figures, threads, clients);
    figures.ran = true;
    server.Stop();
    return figures;
}

// ---------------------------------------------------------------------------------------------
// The node: each load client is one WebSocket connection, one player, one hub session.

// What every node client of a run shares besides the run state.
struct NodeTarget {
    int port = 0;
    std::string path = "/";
    std::string applicationId;  // the room service's application id, for the realtime token
    std::string runTag;         // makes this run's custom ids its own
};

class NodeClient {
public:
    NodeClient(asio::io_context& io, Tally& tally, RunState& state, const NodeTarget& target, int index)
        : tally_(tally),
          state_(state),
          target_(target),
          index_(index),
          seat_(index % state.roomSize),
          room_("load-" + target.runTag + "-" + std::to_string(index / state.roomSize)),
          timer_(io),
          ws_(io) {}
    virtual ~NodeClient() = default;
    NodeClient(const NodeClient&) = delete;
    NodeClient& operator=(const NodeClient&) = delete;

    // Set-up, step one: connects, signs in (custom id, then a realtime token) and connects to
    // the room service. Counts as ready once the hub says it is connected.
    void SignIn() {
        tcp::endpoint node(asio::ip::address_v4::loopback(), static_cast<unsigned short>(target_.port));
        ws_.next_layer().async_connect(node, [this](error_code ec) {
            if (ec) return SetUpFailed("connect: " + ec.message());
            ws_.next_layer().set_option(tcp::no_delay(true));
            ws_.binary(true);
            ws_.async_handshake("127.0.0.1:" + std::to_string(target_.port), target_.path, [this](error_code ec) {
                if (ec) return SetUpFailed("handshake: " + ec.message());
                Read();
                Login();
            });
        });
    }

    bool Creator() const { return seat_ == 0; }

    // Set-up, step two (the room's first member makes it) or three (the others join it): ready
    // once the room holds all its members. A match client enters its next room the same way.
    void EnterRoom() {
        tavorin::calls::RoomCreate create;
        create.name = room_;
        create.options = CreateOptions();
        tavorin::calls::RoomJoin join{room_};
        auto entered = [this](const tavorin::ServiceFrame& reply) {
            tavorin::RoomRequest answer;
            std::string code;
            if (!tavorin::calls::ReadReply(reply, answer, code) || !answer.accepted)
                SetUpFailed("entering the room refused: " + answer.refusal + code);
        };
        if (Creator())
            Call(create, entered);
        else
            Call(join, entered);
    }

    virtual void StartSending() = 0;
    virtual void StopSending() { timer_.cancel(); }

    // The receipts this client's events should make (or, for a match client, the receipts it
    // was to get), one per member that sees them.
    virtual std::uint64_t Expected() const = 0;
    std::uint64_t MissingReplies() const { return eventReplies_; }

    void Close() {
        timer_.cancel();
        closing_ = true;
        if (!ws_.is_open()) return;
        ws_.async_close(websocket::close_code::normal, [this](error_code) {
            error_code ignored;
            ws_.next_layer().close(ignored);
        });
    }

protected:
    using ReplyHandler = std::function<void(const tavorin::ServiceFrame&)>;

    // The room this client makes when it is the first member.
    virtual tavorin::RoomOptions CreateOptions() const {
        tavorin::RoomOptions options;
        options.maxPlayers = state_.roomSize;
        options.isVisible = false;
        return options;
    }
    virtual void OnEvent(const tavorin::RoomMessage& message, std::int64_t now) = 0;
    // The room's members changed (JoinedRoom, PlayerEntered, PlayerLeft) or this client left it
    // (LeftRoom). Losing a member is an error unless the behaviour expects it.
    virtual void OnRoomChange(const tavorin::RoomMessage& message) {
        using Kind = tavorin::RoomMessage::Kind;
        if ((message.kind == Kind::PlayerLeft || message.kind == Kind::LeftRoom) && !Closing()) {
            ++tally_.errors;
            Report("the room lost a member");
        }
    }

    // Raises an event in the room; a refusal counts as an error.
    void RaiseEvent(std::uint8_t code, tavorin::RoomProperty content) {
        tavorin::calls::RoomRaiseEvent event;
        event.code = code;
        event.content = std::move(content);
        ++eventReplies_;
        Call(event, [this, code](const tavorin::ServiceFrame& reply) {
            --eventReplies_;
            tavorin::RoomRequest answer;
            std::string refusal;
            if (!tavorin::calls::ReadReply(reply, answer, refusal) || !answer.accepted) {
                ++tally_.errors;
                Report("event " + std::to_string(code) + " refused: " + refusal + " " + answer.refusal);
                return;
            }
            // The services' answer for this client alone (a roll's value) rides on the reply.
            if (answer.answer) OnEvent(tavorin::AnswerMessage(*answer.answer), NowNs());
        });
    }

    // Leaves the room; the hub answers with LeftRoom (OnRoomChange).
    void LeaveRoom() {
        Call(tavorin::calls::RoomLeave{}, [this](const tavorin::ServiceFrame& reply) {
            tavorin::RoomRequest answer;
            std::string code;
            if (!tavorin::calls::ReadReply(reply, answer, code) || !answer.accepted) {
                ++tally_.errors;
                Report("leaving the room refused: " + code + " " + answer.refusal);
            }
        });
    }

    bool Closing() const { return closing_ || state_.closing.load(std::memory_order_relaxed); }

    void Report(const std::string& what) {
        if (reported_) return;
        reported_ = true;
        if (state_.reports.fetch_add(1) < 5) std::fprintf(stderr, "node client %d: %s\n", index_, what.c_str());
    }

    Tally& tally_;
    RunState& state_;
    const NodeTarget& target_;
    int index_;
    int seat_;
    std::string room_;  // the name of the room it makes or joins
    std::string playerId_;
    asio::steady_timer timer_;

private:
    void Login() {
        tavorin::calls::PlayerLoginWithCustomId login{"load-" + target_.runTag + "-" + std::to_string(index_), true};
        Call(login, [this](const tavorin::ServiceFrame& reply) {
            tavorin::LoginResult result;
            std::string code;
            if (tavorin::Outcome read = tavorin::calls::ReadReply(reply, result, code); !read)
                return SetUpFailed("login: " + code + " " + read.error);
            playerId_ = result.PlayFabId;
            tavorin::calls::PlayerGetRealtimeToken ask{result.SessionTicket, target_.applicationId};
            Call(ask, [this](const tavorin::ServiceFrame& reply) {
                tavorin::calls::RealtimeToken token;
                std::string code;
                if (tavorin::Outcome read = tavorin::calls::ReadReply(reply, token, code); !read)
                    return SetUpFailed("realtime token: " + code + " " + read.error);
                tavorin::calls::RoomConnect connect{playerId_, playerId_, token.token, "load", "p" + std::to_string(index_)};
                Call(connect, [this](const tavorin::ServiceFrame& reply) {
                    tavorin::RoomRequest answer;
                    std::string code;
                    if (!tavorin::calls::ReadReply(reply, answer, code) || !answer.accepted)
                        SetUpFailed("room.connect refused: " + answer.refusal + code);
                });
            });
        });
    }

    template <class Arguments>
    void Call(const Arguments& arguments, ReplyHandler onReply) {
        std::uint32_t id = nextId_++;
        std::string bytes;
        if (tavorin::Outcome encoded = tavorin::EncodeServiceFrame(tavorin::calls::Request(id, arguments), bytes,
                                                                    tavorin::kMaxClientFrameBytes);
            !encoded) {
            ++tally_.errors;
            return;
        }
        if (onReply) replies_.emplace(id, std::move(onReply));
        outbox_.push_back(std::move(bytes));
        if (!writing_) Write();
    }

    void Write() {
        writing_ = true;
        ws_.async_write(asio::buffer(outbox_.front()), [this](error_code ec, std::size_t) {
            outbox_.pop_front();
            writing_ = false;
            if (ec) return Lost("write: " + ec.message());
            if (!outbox_.empty()) Write();
        });
    }

    void Read() {
        ws_.async_read(input_, [this](error_code ec, std::size_t) {
            if (ec) return Lost("read: " + ec.message());
            std::int64_t now = NowNs();
            auto data = input_.cdata();
            std::string_view bytes(static_cast<const char*>(data.data()), data.size());
            tavorin::ServiceFrame frame;
            if (tavorin::Outcome decoded = tavorin::DecodeServiceFrame(bytes, frame); !decoded) {
                ++tally_.errors;
            } else {
                OnFrame(frame, now);
            }
            input_.consume(input_.size());
            Read();
        });
    }

    void OnFrame(const tavorin::ServiceFrame& frame, std::int64_t now) {
        if (frame.kind == tavorin::ServiceFrame::Kind::Reply) {
            auto found = replies_.find(frame.id);
            if (found == replies_.end()) {
                ++tally_.errors;
                return;
            }
            ReplyHandler handler = std::move(found->second);
            replies_.erase(found);
            handler(frame);
            return;
        }
        tavorin::RoomMessage message;
        if (tavorin::Outcome read = tavorin::calls::ReadRoomNotice(frame, message); !read) {
            ++tally_.errors;
            return;
        }
        OnRoomMessage(message, now);
    }

    void OnRoomMessage(const tavorin::RoomMessage& message, std::int64_t now) {
        using Kind = tavorin::RoomMessage::Kind;
        switch (message.kind) {
        case Kind::Event: return OnEvent(message, now);
        case Kind::ConnectedToMaster:
            if (!signedIn_) {
                signedIn_ = true;
                state_.ready.fetch_add(1);
            }
            return;
        case Kind::JoinedRoom:
            if (!joined_) {
                joined_ = true;
                state_.joined.fetch_add(1);
            }
            [[fallthrough]];
        case Kind::PlayerEntered:
            if (message.room.PlayerCount() == state_.roomSize && !full_) {
                full_ = true;
                state_.full.fetch_add(1);
            }
            return OnRoomChange(message);
        case Kind::CreateRoomFailed:
        case Kind::JoinRoomFailed: return SetUpFailed("entering the room failed: " + message.text);
        case Kind::PlayerLeft:
        case Kind::LeftRoom: return OnRoomChange(message);
        case Kind::Disconnected:
            if (!Closing()) {
                ++tally_.errors;
                Report("the session ended");
            }
            return;
        default: return;
        }
    }

    void SetUpFailed(const std::string& what) {
        ++tally_.errors;
        if (!failed_) {
            failed_ = true;
            state_.failed.fetch_add(1);
        }
        Report(what);
    }

    void Lost(const std::string& what) {
        if (closing_) return;
        ++tally_.errors;
        if (!state_.sending.load() && !failed_) {
            failed_ = true;
            state_.failed.fetch_add(1);
        }
        Report(what);
    }

    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer input_;
    std::deque<std::string> outbox_;
    bool writing_ = false;
    std::uint32_t nextId_ = 1;
    std::unordered_map<std::uint32_t, ReplyHandler> replies_;
    std::uint64_t eventReplies_ = 0;  // events sent whose reply has not come
    bool signedIn_ = false;
    bool joined_ = false;
    bool full_ = false;
    bool failed_ = false;
    bool closing_ = false;
    bool reported_ = false;
};

// The relay run's client: rooms of four, fake room events ("5", "3,1") at a match's pace, each
// carrying its sender, its sequence number and the moment it was sent.
class EventLoadClient final : public NodeClient {
public:
    EventLoadClient(asio::io_context& io, Tally& tally, RunState& state, const NodeTarget& target, int index)
        : NodeClient(io, tally, state, target, index),
          sequences_(state.roomSize),
          pacer_(state.options->rate, static_cast<std::uint32_t>(index) * 2654435761u + 1) {}

    void StartSending() override {
        timer_.expires_after(Seconds(pacer_.FirstDelay()));
        timer_.async_wait([this](error_code ec) {
            if (!ec) Roll();
        });
    }

    std::uint64_t Expected() const override { return sent_ * static_cast<std::uint64_t>(state_.roomSize - 1); }

private:
    void OnEvent(const tavorin::RoomMessage& message, std::int64_t now) override {
        const std::string* text = std::get_if<std::string>(&message.content);
        int sender = 0;
        std::uint64_t sequence = 0;
        std::int64_t sentNs = 0;
        if (!text || !ParseEvent(*text, sender, sequence, sentNs) || sender == seat_) {
            ++tally_.errors;
            return;
        }
        if (!sequences_.Accept(sender, sequence)) ++tally_.errors;
        ++tally_.delivered;
        tally_.latencies.push_back(now - sentNs);
    }

    void Roll() {
        if (!state_.sending.load(std::memory_order_relaxed)) return;
        Send(1, pacer_.Roll());
        double moveDelay = pacer_.MoveDelay();
        timer_.expires_after(Seconds(moveDelay));
        timer_.async_wait([this, moveDelay](error_code ec) {
            if (!ec) Move(moveDelay);
        });
    }

    void Move(double moveDelay) {
        if (!state_.sending.load(std::memory_order_relaxed)) return;
        Send(2, pacer_.Move());
        timer_.expires_after(Seconds(pacer_.NextRollDelay(moveDelay)));
        timer_.async_wait([this](error_code ec) {
            if (!ec) Roll();
        });
    }

    void Send(std::uint8_t code, const std::string& move) {
        std::string text = EventText(move, seat_, sent_, NowNs());
        ++sent_;
        ++tally_.sent;
        RaiseEvent(code, std::move(text));
    }

    SequenceCheck sequences_;
    Pacer pacer_;
    std::uint64_t sent_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The match runs: two clients a room playing real two-seat matches (bench/LoadMatchPlayer.h).

// What the clients of one match run play.
struct MatchSettings {
    const char* name = "relay";
    tavorin::bench::DiceSource dice = tavorin::bench::DiceSource::Roller;
    tavorin::MyGameMode mode = tavorin::MyGameMode::Quick;
    std::string table;  // the rooms' "m" property
    bool referee = true;  // the node's referee keeps their boards
};

class MatchLoadClient;

// The two clients of one match room, on one load thread. They share the bench's bookkeeping
// only (the name of the pair's next room, who has left the last one), never the match.
struct MatchPair {
    std::string base;  // the rooms' names start with it
    int rooms = 0;     // rooms the pair has made after its first
    int left = 0;      // members that have left the current room
    MatchLoadClient* creator = nullptr;
    MatchLoadClient* guest = nullptr;
    std::string Name() const { return rooms == 0 ? base : base + "-" + std::to_string(rooms); }
};

// One player of a match room. It keeps the board and plays its seat (LoadMatchPlayer); each of
// its actions comes a match's pace after the event that made it due: every 1/(2 x rate) s on
// average, spread evenly between half and one and a half of that, so that the two members of
// a room together raise `rate` events per second each, as in the relay run. When the match is
// over both leave, the first member makes the pair's next room, the other joins it, and the
// first sends StartGame again.
//
// The fan-out latency of a receipt runs from the moment the event was sent (for the services'
// DiceRoll, the moment its RollDice was) to its arrival; the sender tells its room-mate (and
// itself, for a DiceRoll the services send back) which receipts are due, in order, and a
// receipt that is not the next one due counts as an error.
class MatchLoadClient final : public NodeClient {
public:
    MatchLoadClient(asio::io_context& io, Tally& tally, RunState& state, const NodeTarget& target, int index,
                    MatchPair& pair, const MatchSettings& settings)
        : NodeClient(io, tally, state, target, index),
          pair_(pair),
          settings_(settings),
          player_(settings.mode, settings.dice, static_cast<std::uint32_t>(index) * 2654435761u + 7),
          random_(static_cast<std::uint32_t>(index) * 40503u + 11),
          meanDelay_(1.0 / (2.0 * state.options->rate)) {
        room_ = pair.Name();
    }

    // The first member starts the room's first match, within the first second.
    void StartSending() override {
        if (!Creator()) return;
        After(std::uniform_real_distribution<double>(0, 1)(random_), [this] { StartMatch(); });
    }

    std::uint64_t Expected() const override { return expected_; }

    // A receipt of an event with `code` sent at `sentNs` is due at this client.
    void Await(std::uint8_t code, std::int64_t sentNs) {
        awaited_.push_back({code, sentNs});
        ++expected_;
    }

    // The other member: joins the pair's room the first member has just made.
    void JoinNext() {
        room_ = pair_.Name();
        EnterRoom();
    }

private:
    struct Awaited {
        std::uint8_t code = 0;
        std::int64_t sentNs = 0;
    };

    tavorin::RoomOptions CreateOptions() const override {
        tavorin::RoomOptions options = NodeClient::CreateOptions();
        if (!settings_.table.empty()) options.customProperties["m"] = settings_.table;
        // The first seat as a peer-to-peer creator draws it; the referee draws its own.
        options.customProperties["fp"] = static_cast<std::int32_t>(pair_.rooms % state_.roomSize);
        return options;
    }

    MatchLoadClient& Partner() const { return Creator() ? *pair_.guest : *pair_.creator; }
    bool Sending() const { return state_.sending.load(std::memory_order_relaxed); }
    bool Measuring() const { return state_.measuring.load(std::memory_order_relaxed); }

    double ActionDelay() { return std::uniform_real_distribution<double>(0.5, 1.5)(random_) * meanDelay_; }

    void After(double seconds, std::function<void()> then) {
        timer_.expires_after(Seconds(seconds));
        timer_.async_wait([then = std::move(then)](error_code ec) {
            if (!ec) then();
        });
    }

    // The first member, once both are in: opens the match.
    void StartMatch() {
        if (!Sending()) return;
        if (!BeginMatch()) return;
        Send({tavorin::Code(tavorin::EnumPhoton::StartGame), {}});
        Next();
    }

    // Seats the match from the room as this client sees it.
    bool BeginMatch() {
        std::vector<std::string> ids;
        for (const tavorin::RoomPlayer& member : snapshot_.players) ids.push_back(member.userId);
        const tavorin::RoomProperty first = snapshot_.Property("fp");
        const auto* fp = std::get_if<std::int32_t>(&first);
        if (!player_.Begin(ids, playerId_, fp ? *fp : 0)) {
            ++tally_.errors;
            Report("the match cannot be seated");
            return false;
        }
        if (Creator()) ++tally_.matches;
        return true;
    }

    // Schedules what is due next: an event of this seat's, or leaving a finished match.
    void Next() {
        if (scheduled_ || !Sending()) return;
        if (player_.Due()) {
            scheduled_ = true;
            After(ActionDelay(), [this] {
                scheduled_ = false;
                if (!Sending()) return;
                if (auto event = player_.Act()) Send(*event);
                Next();
            });
        } else if (player_.Done() && !leaving_) {
            leaving_ = true;
            if (Creator()) {
                ++tally_.ended;
                tally_.turns += static_cast<std::uint64_t>(player_.Turns());
                if (player_.DeadBoard()) ++tally_.deadBoards;
            }
            After(ActionDelay(), [this] { LeaveRoom(); });
        }
    }

    void Send(const tavorin::bench::LoadMatchPlayer::Event& event) {
        const std::int64_t now = NowNs();
        if (event.code == static_cast<std::uint8_t>(tavorin::EnumGame::RollDice)) {
            // Consumed by the referee; the DiceRoll it draws is the event relayed: to the
            // room-mate as a notice, to the roller in the reply to its request.
            constexpr auto kDiceRoll = static_cast<std::uint8_t>(tavorin::EnumGame::DiceRoll);
            Await(kDiceRoll, now);
            Partner().Await(kDiceRoll, now);
            if (Measuring()) ++tally_.rollRequests;
        } else {
            Partner().Await(event.code, now);
        }
        if (Measuring()) ++tally_.sent;
        RaiseEvent(event.code, event.content);
    }

    void OnEvent(const tavorin::RoomMessage& message, std::int64_t now) override {
        if (awaited_.empty() || awaited_.front().code != message.code) {
            ++tally_.errors;
            Report("event " + std::to_string(message.code) + " was not the next one due");
        } else {
            ++tally_.delivered;
            tally_.latencies.push_back(now - awaited_.front().sentNs);
            awaited_.pop_front();
        }
        if (message.code == tavorin::Code(tavorin::EnumPhoton::StartGame)) {
            if (BeginMatch()) Next();
            return;
        }
        if (!player_.Receive(message.code, message.content, SenderId(message.player.actorNumber))) {
            ++tally_.errors;
            Report("event " + std::to_string(message.code) + " refused by the board: " + player_.Problem());
            return;
        }
        Next();
    }

    // The player id of the member with `actor`; empty for the services.
    std::string SenderId(int actor) const {
        if (actor == tavorin::kServicesActor) return {};
        const tavorin::RoomPlayer* member = snapshot_.FindPlayer(actor);
        return member ? member->userId : "?";
    }

    void OnRoomChange(const tavorin::RoomMessage& message) override {
        using Kind = tavorin::RoomMessage::Kind;
        switch (message.kind) {
        case Kind::JoinedRoom:
            snapshot_ = message.room;
            // The pair's next room is made: the other member follows.
            if (Creator() && pair_.rooms > 0) Partner().JoinNext();
            return;
        case Kind::PlayerEntered:
            snapshot_ = message.room;
            if (Creator() && pair_.rooms > 0 && snapshot_.PlayerCount() == state_.roomSize && Sending())
                After(ActionDelay(), [this] { StartMatch(); });
            return;
        case Kind::PlayerLeft:
            snapshot_ = message.room;
            if (!player_.Done() && !Closing()) {
                ++tally_.errors;
                Report("the room-mate left a match that was not over");
            }
            return;
        case Kind::LeftRoom:
            if (!leaving_) {
                if (!Closing()) {
                    ++tally_.errors;
                    Report("left a room it did not leave");
                }
                return;
            }
            leaving_ = false;
            snapshot_ = {};
            if (++pair_.left == state_.roomSize) {
                pair_.left = 0;
                ++pair_.rooms;
                if (Sending()) pair_.creator->MakeNext();
            }
            return;
        default: return;
        }
    }

    void MakeNext() {
        room_ = pair_.Name();
        EnterRoom();
    }

    MatchPair& pair_;
    const MatchSettings& settings_;
    tavorin::bench::LoadMatchPlayer player_;
    std::mt19937 random_;
    double meanDelay_;
    tavorin::RoomSnapshot snapshot_;
    std::deque<Awaited> awaited_;
    std::uint64_t expected_ = 0;
    bool scheduled_ = false;  // an action of this client's waits on the timer
    bool leaving_ = false;
};

// A node of tavorin-services in this process, on SQLite files in a folder of its own that
// goes with it. Its limits are the node's defaults but for the number of connections, which
// grows with --clients: one player per client, 1.33 frames a second each by default, well
// inside the default rate (100 frames a second a connection) and sessions per player (4).
class LocalNode {
public:
    // Null with `why` set when no node could be started.
    // A null `log` leaves the node its own (standard error).
    static std::unique_ptr<LocalNode> Start(const Options& options, std::shared_ptr<tavorin::Log> log, bool referee,
                                            std::string& why) {
        char folder[] = "/tmp/tavorin-load-node-XXXXXX";
        if (!mkdtemp(folder)) {
            why = "mkdtemp failed";
            return nullptr;
        }
        std::unique_ptr<LocalNode> local(new LocalNode(folder));
        tavorin::server::NodeOptions nodeOptions;
        if (log) nodeOptions.log = std::move(log);
        nodeOptions.refereeRooms = referee;
        nodeOptions.limits.maxConnections =
            std::max<std::size_t>(nodeOptions.limits.maxConnections, static_cast<std::size_t>(options.clients) + 64);
        local->applicationId_ = nodeOptions.settings.PhotonAppID;
        local->node_ = std::make_unique<tavorin::server::ServiceNode>(std::move(nodeOptions),
                                                                     tavorin::server::EmbeddedStorage(folder));
        if (!local->node_->Start(why)) return nullptr;
        return local;
    }
    ~LocalNode() { Stop(); }

    int Port() const { return node_->Port(); }
    std::string Path() const { return "/"; }
    const std::string& ApplicationId() const { return applicationId_; }
    void Stop() {
        if (node_) node_->Stop();
        node_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            folder_.clear();
        }
    }

private:
    explicit LocalNode(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
    std::string applicationId_;
    std::unique_ptr<tavorin::server::ServiceNode> node_;
};

// The node's lines while a match run goes on: counted, the first few kept to show at the end,
// so that the referee's line for every match started does not run through the figures.
class QuietLog final : public tavorin::Log {
public:
    void Write(std::string_view line) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (line.find(kDeadBoardLine) != std::string_view::npos) ++deadBoards_;
        // The first few, and the first few of another kind than the referee's notes on rooms.
        const bool routine = line.rfind("Referee: room", 0) == 0;
        if ((routine ? routine_ : other_) < 3) {
            ++(routine ? routine_ : other_);
            kept_.emplace_back(line);
        }
        ++count_;
    }
    std::uint64_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // Matches the referee ended on a dead board: the clients' boards should have ended as many.
    std::uint64_t DeadBoards() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return deadBoards_;
    }
    std::vector<std::string> Kept() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return kept_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> kept_;
    int routine_ = 0;
    int other_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t deadBoards_ = 0;
    // What MatchReferee writes when a dead board ends a match.
    static constexpr std::string_view kDeadBoardLine = "no pawn can move any more";
};

// A node run: the node on the server core, the clients `make` builds, the usual set-up, one
// sending window.
struct NodeRunPlan {
    const char* name = "node";
    int roomSize = 4;
    int group = 1;  // consecutive clients kept together on one load thread
    std::function<std::unique_ptr<NodeClient>(LoadThreads&, RunState&, const NodeTarget&, int index)> make;
    std::shared_ptr<tavorin::Log> log;  // null: the node's own (standard error)
    double warmUp = 0;                  // sending before the measured window opens (seconds)
    bool schedulerTime = false;         // the server's CPU time from schedstat, not from the ticks
    bool referee = true;                // the node's referee keeps the rooms' boards
};

Figures RunNodeLoad(const Options& options, const Cores& cores, const NodeRunPlan& plan) {
    Figures figures;
    figures.name = plan.name;
    figures.clients = options.clients;
    figures.rooms = options.clients / plan.roomSize;
    // Threads inherit the affinity of the thread that starts them: the node is started while
    // this thread is on the server core alone, so its I/O thread (and its store worker) stay
    // there, and this thread goes back to the load cores afterwards.
    PinThisThread({cores.server});
    std::string why;
    std::unique_ptr<LocalNode> node = LocalNode::Start(options, plan.log, plan.referee, why);
    PinThisThread(cores.load);
    if (!node) {
        figures.note = why;
        return figures;
    }
    NodeTarget target;
    target.port = node->Port();
    target.path = node->Path();
    target.applicationId = node->ApplicationId();
    target.runTag = std::to_string(getpid()) + "-" + std::to_string(NowNs() % 1000000007);

    RunState state;
    state.options = &options;
    state.roomSize = plan.roomSize;
    LoadThreads threads(options.threads, cores.load, plan.group);
    std::vector<std::unique_ptr<NodeClient>> clients;
    for (int i = 0; i < options.clients; ++i) clients.push_back(plan.make(threads, state, target, i));
    threads.Start();
    auto setUp = [&]() -> bool {
        OnEachClient<NodeClient>(threads, clients, [](NodeClient& c) { c.SignIn(); });
        if (!AwaitReady(state, state.ready, options.clients, 120, "node sign-in")) return false;
        OnEachClient<NodeClient>(threads, clients, [](NodeClient& c) {
            if (c.Creator()) c.EnterRoom();
        });
        if (!AwaitReady(state, state.joined, figures.rooms, 60, "node rooms made")) return false;
        OnEachClient<NodeClient>(threads, clients, [](NodeClient& c) {
            if (!c.Creator()) c.EnterRoom();
        });
        return AwaitReady(state, state.full, options.clients, 60, "node rooms filled");
    };
    auto setUpStart = Clock::now();
    if (!setUp()) {
        CloseAll(threads, clients, state);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        threads.Stop();
        node->Stop();
        figures.note = "set-up failed";
        return figures;
    }
    std::printf("[%s] set-up (sign-in, rooms) of %d clients took %.2f s\n", plan.name, options.clients,
                std::chrono::duration<double>(Clock::now() - setUpStart).count());
    std::fflush(stdout);
    Sending sending =
        RunSending(threads, clients, state, [&] { return plan.schedulerTime ? PinnedRunSeconds(cores.server) : PinnedCpuSeconds(0, cores.server); },
                   plan.warmUp);
    figures.seconds = sending.seconds;
    figures.serverCpu = sending.serverCpu;
    figures.serverCpuSeconds = sending.serverCpuSeconds;
    std::atomic<std::uint64_t> missingReplies{0};
    OnEachClient<NodeClient>(threads, clients, [&](NodeClient& c) { missingReplies.fetch_add(c.MissingReplies()); });
    CloseAll(threads, clients, state);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    threads.Stop();
    node->Stop();
    Settle(figures, threads, clients);
    figures.tally.timeouts += missingReplies.load();
    figures.ran = true;
    return figures;
}

// The relay run of fake events in rooms of --clients/--rooms.
Figures RunNode(const Options& options, const Cores& cores) {
    NodeRunPlan plan;
    plan.name = "node";
    plan.roomSize = options.clients / options.rooms;
    plan.make = [](LoadThreads& threads, RunState& state, const NodeTarget& target, int i) -> std::unique_ptr<NodeClient> {
        return std::make_unique<EventLoadClient>(threads.Context(i), threads.TallyOf(i), state, target, i);
    };
    return RunNodeLoad(options, cores, plan);
}

// A match run: two clients a room, every room a two-seat match after another. The first
// matches start within the first second of sending (all at once they would be a burst of
// StartGame the steady load never has), and the measured window opens a few seconds later.
constexpr double kMatchWarmUp = 3;

Figures RunMatch(const Options& options, const Cores& cores, const MatchSettings& settings) {
    constexpr int kSeats = 2;
    std::vector<MatchPair> pairs(static_cast<std::size_t>(options.clients / kSeats));
    auto log = std::make_shared<QuietLog>();
    NodeRunPlan plan;
    plan.name = settings.name;
    plan.roomSize = kSeats;
    plan.group = kSeats;  // the two members of a room on one thread: they share their MatchPair
    plan.log = log;
    plan.warmUp = kMatchWarmUp;
    plan.schedulerTime = true;
    plan.referee = settings.referee;
    plan.make = [&](LoadThreads& threads, RunState& state, const NodeTarget& target, int i) -> std::unique_ptr<NodeClient> {
        MatchPair& pair = pairs[static_cast<std::size_t>(i / kSeats)];
        if (pair.base.empty()) pair.base = "load-" + target.runTag + "-" + std::to_string(i / kSeats);
        auto client = std::make_unique<MatchLoadClient>(threads.Context(i), threads.TallyOf(i), state, target, i, pair,
                                                        settings);
        (i % kSeats == 0 ? pair.creator : pair.guest) = client.get();
        return client;
    };
    Figures figures = RunNodeLoad(options, cores, plan);
    figures.nodeLines = log->Count();
    figures.refereeDeadBoards = log->DeadBoards();
    figures.firstNodeLines = log->Kept();
    return figures;
}

// ---------------------------------------------------------------------------------------------

// The rule set of a two-seat or practice table's "m" value ("QuickTwoPlayer10"; a practice
// table plays for no fee, so the wallet's ledger does not follow it).
std::optional<tavorin::MyGameMode> TwoSeatModeOf(const std::string& table) {
    for (const auto mode : {tavorin::MyGameMode::Classic, tavorin::MyGameMode::Master, tavorin::MyGameMode::Quick}) {
        for (const auto type : {tavorin::MyGameType::TwoPlayer, tavorin::MyGameType::Practice}) {
            const std::string prefix = std::string(tavorin::ToString(mode)) + tavorin::ToString(type);
            const std::string fee = table.size() > prefix.size() ? table.substr(prefix.size()) : "";
            if (table.rfind(prefix, 0) == 0 && !fee.empty() && fee.size() <= 9 &&
                std::all_of(fee.begin(), fee.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return mode;
        }
    }
    return std::nullopt;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Die(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--clients") {
            options.clients = std::atoi(value().c_str());
        } else if (arg == "--rooms") {
            options.rooms = std::atoi(value().c_str());
        } else if (arg == "--seconds") {
            options.seconds = std::atof(value().c_str());
        } else if (arg == "--rate") {
            options.rate = std::atof(value().c_str());
        } else if (arg == "--threads") {
            options.threads = std::atoi(value().c_str());
        } else if (arg == "--only") {
            only = value();
        } else if (arg == "--match") {
            options.match = true;
        } else if (arg == "--table") {
            options.table = value();
        } else if (arg == "--rounds") {
            options.rounds = std::atoi(value().c_str());
        } else if (arg == "--help") {
            std::printf(
                "bench_ServicesLoad [--clients N] [--rooms R] [--seconds S] [--rate E] [--threads T] [--only node|redis]\n"
                "  N clients (2000) in R rooms (N/4) send E room events per second each (1.33: a roll and a\n"
                "  move every 1-2 s) for S seconds (20), against one tavorin-services node and then through\n"
                "  Redis publish/subscribe; T load threads (4).\n"
                "bench_ServicesLoad --match [--table M] [--clients N] [--seconds S] [--rate E] [--threads T]\n"
                "                   [--rounds K] [--only relay|checked]\n"
                "  N clients (2000) in N/2 rooms play two-seat matches, one after another, at E events per\n"
                "  second per client, for S seconds in each of two runs against the node: rooms it only\n"
                "  relays (the roller draws its own dice), then rooms its referee keeps (\"m\" = M,\n"
                "  QuickTwoPlayer10; the services draw the dice), K times in turn (1). Prints the node's CPU\n"
                "  time per relayed event in each, and what the checks add.\n");
            std::exit(0);
        } else {
            Die("unknown option " + std::string(arg) + " (see --help)");
        }
    }
    if (options.match) {
        options.runNode = options.runRedis = false;
        options.runRelay = only.empty() || only == "relay";
        options.runChecked = only.empty() || only == "checked";
        if (!options.runRelay && !options.runChecked) Die("--only takes relay or checked with --match");
        if (!TwoSeatModeOf(options.table)) Die("--table takes a two-seat or practice table, e.g. QuickTwoPlayer10");
        if (options.rooms != 0 && options.rooms * 2 != options.clients) Die("--match seats two clients a room");
        if (options.clients % 2 != 0) Die("--match needs an even number of clients");
        if (options.rounds < 1) Die("--rounds must be positive");
        options.rooms = options.clients / 2;
    } else if (!only.empty()) {
        options.runNode = only == "node";
        options.runRedis = only == "redis";
        if (!options.runNode && !options.runRedis) Die("--only takes node or redis");
    }
    if (options.rooms == 0) options.rooms = options.clients / 4;
    if (options.clients < 2 || options.rooms < 1 || options.clients % options.rooms != 0)
        Die("--clients must be a multiple of --rooms");
    int roomSize = options.clients / options.rooms;
    if (roomSize < 2 || roomSize > 16) Die("a room holds 2 to 16 clients");
    if (options.seconds <= 0 || options.rate <= 0 || options.threads < 1) Die("--seconds, --rate and --threads must be positive");
    return options;
}

// The match mode: the relayed run, the checked run (--rounds times, in turn, so that a change
// in what else the machine runs falls on both), and what the checks add.
int RunMatches(const Options& options, const Cores& cores) {
    std::printf("%d clients in %d two-seat rooms playing matches, %.2f events/s per client, %.0f s each run, %d round%s;"
                " checked rooms \"m\" = %s\n",
                options.clients, options.rooms, options.rate, options.seconds, options.rounds,
                options.rounds == 1 ? "" : "s", options.table.c_str());
    std::printf("%s\n", kCostDefinition);
    std::printf("the clients start %.0f s before the measured window opens; receipts and latencies count the whole run\n",
                kMatchWarmUp);
    std::fflush(stdout);
    const tavorin::MyGameMode mode = *TwoSeatModeOf(options.table);
    // The same tables both times (so the wallet's ledger follows the same rooms); the relay run's
    // node has its referee off, and the roller draws its own value.
    const MatchSettings relayed{"relay", tavorin::bench::DiceSource::Roller, mode, options.table, false};
    const MatchSettings checked{"checked", tavorin::bench::DiceSource::Services, mode, options.table, true};
    std::vector<Figures> relays;
    std::vector<Figures> checks;
    for (int round = 0; round < options.rounds; ++round) {
        if (options.runRelay) relays.push_back(RunMatch(options, cores, relayed));
        if (options.runChecked) checks.push_back(RunMatch(options, cores, checked));
    }
    // Every run's figures, then the runs of each kind together.
    struct Total {
        double cpuSeconds = 0;
        std::uint64_t events = 0;
        std::uint64_t errors = 0;
        bool ran = false;
        double Cost() const { return events == 0 ? 0 : 1e6 * cpuSeconds / static_cast<double>(events); }
    };
    auto total = [](std::vector<Figures>& runs) {
        Total t;
        for (Figures& f : runs) {
            PrintMatch(f);
            if (!f.ran) continue;
            t.ran = true;
            t.cpuSeconds += f.serverCpuSeconds;
            t.events += f.tally.sent;
            t.errors += f.tally.errors + f.tally.timeouts;
        }
        return t;
    };
    const Total relay = total(relays);
    const Total check = total(checks);
    if (options.rounds > 1) {
        if (relay.ran) std::printf("[relay] all runs: %.2f us per relayed event\n", relay.Cost());
        if (check.ran) std::printf("[checked] all runs: %.2f us per relayed event\n", check.Cost());
    }
    if (relay.ran && check.ran && relay.Cost() > 0) {
        const double added = check.Cost() - relay.Cost();
        std::printf("checks add %.2f us per event (%.1f %%)%s\n", added, 100 * added / relay.Cost(),
                    relay.errors + check.errors == 0 ? "" : "  (with errors: see above)");
    }
    double load[1] = {0};
    if (getloadavg(load, 1) < 1) load[0] = -1;
    std::printf("load average at the end %.2f\n", load[0]);
    return relay.ran || check.ran ? 0 : 1;
}

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options = ParseOptions(argc, argv);
    RaiseOpenFileLimit();
    signal(SIGPIPE, SIG_IGN);
    Cores cores = PickCores();
    PinThisThread(cores.load);
    int roomSize = options.clients / options.rooms;
    double load[1] = {0};
    if (getloadavg(load, 1) < 1) load[0] = -1;
    std::printf("cores %d online (load average %.2f: the machine may be shared); server on core %d, %d load threads on cores %s\n",
                cores.online, load[0], cores.server, options.threads, CoreList(cores.load).c_str());
    if (options.match) return RunMatches(options, cores);
    std::printf("%d clients in %d rooms of %d, %.2f events/s per client, %.0f s each\n", options.clients,
                options.rooms, roomSize, options.rate, options.seconds);
    std::fflush(stdout);

    Figures node;
    node.name = "node";
    node.note = "skipped (--only redis)";
    if (options.runNode) node = RunNode(options, cores);
    Figures redis;
    redis.name = "redis";
    redis.note = "skipped (--only node)";
    if (options.runRedis) redis = RunRedis(options, cores);
    Print(node, roomSize);
    Print(redis, roomSize);
    return node.ran || redis.ran ? 0 : 1;
}
