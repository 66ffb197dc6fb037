#include "harness/Scenario.h"

#include "harness/LocalTable.h"
#include "harness/SimRunner.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

namespace tavorin::sim {
namespace {

bool Integer(const std::string& word, long low, long high, int& out) {
    if (word.empty() || word.size() > 9) return false;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
    }
    const long v = std::strtol(word.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

bool Seconds(const std::string& word, float& out) {
    if (word.empty() || word.size() > 16) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(word.c_str(), &end);
    if (errno != 0 || end != word.c_str() + word.size() || !std::isfinite(v) || v < 0 || v > 3600) return false;
    out = static_cast<float>(v);
    return true;
}

}  // namespace

std::string ParseScenario(const std::string& text, Scenario& out) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool haveMode = false, haveSeats = false;
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        const std::string where = "line " + std::to_string(number) + ": ";
        auto one = [&](long low, long high, int& value) {
            return args.size() == 1 && Integer(args[0], low, high, value);
        };
        int value = 0;
        if (key == "mode") {
            if (args.size() != 1 || !ParseMode(args[0], out.setup.mode)) return where + "mode is classic, master or quick";
            haveMode = true;
        } else if (key == "seats") {
            if (!one(2, 4, value) || value == 3) return where + "seats is 2 or 4";
            out.setup.seats = value;
            haveSeats = true;
        } else if (key == "table") {
            if (args.empty()) return where + "table needs a description";
            out.table.clear();
            for (const auto& a : args) out.table += (out.table.empty() ? "" : " ") + a;
        } else if (key == "first") {
            if (!one(0, 3, value)) return where + "first is a seat index";
            out.setup.firstSeat = value;
        } else if (key == "me") {
            if (!one(0, 3, value)) return where + "me is a seat index";
            out.setup.localSeat = value;
        } else if (key == "bot-dice") {
            for (const auto& a : args) {
                if (!Integer(a, 1, 6, value)) return where + "a bot dice value is 1 to 6, not '" + a + "'";
                out.setup.botDiceValues.push_back(value);
            }
        } else if (key == "bot-delays") {
            for (const auto& a : args) {
                float seconds = 0;
                if (!Seconds(a, seconds)) return where + "a bot pause is a number of seconds, not '" + a + "'";
                out.setup.botDelays.push_back(seconds);
            }
        } else if (key == "roll") {
            if (!one(1, 6, value)) return where + "roll takes one value 1 to 6";
            out.steps.push_back({ScenarioStep::Roll, value, number});
        } else if (key == "pick") {
            if (!one(0, 3, value)) return where + "pick takes one pawn index 0 to 3";
            out.steps.push_back({ScenarioStep::Pick, value, number});
        } else {
            return where + "unknown keyword '" + key + "'";
        }
    }
    if (!haveMode) return "the scenario names no mode";
    if (!haveSeats) return "the scenario names no seat count";
    if (out.setup.firstSeat >= out.setup.seats) return "first names a seat the table does not have";
    if (out.setup.localSeat >= out.setup.seats) return "me names a seat the table does not have";
    const int bots = out.setup.seats - (out.setup.localSeat >= 0 ? 1 : 0);
    if (bots > 0 && (out.setup.botDiceValues.empty() || out.setup.botDelays.empty())) {
        return "bot seats need bot-dice and bot-delays";
    }
    if (out.setup.botDiceValues.size() != out.setup.botDelays.size()) {
        return "bot-dice and bot-delays must have the same length";
    }
    if (out.setup.localSeat < 0 && !out.steps.empty()) return "roll and pick need a local player (me)";
    return {};
}

namespace {

class Script final : public LocalScript {
public:
    explicit Script(const std::vector<ScenarioStep>& steps) : steps_(steps) {}
    std::optional<int> NextRoll() override { return Next(ScenarioStep::Roll); }
    std::optional<int> NextPick() override { return Next(ScenarioStep::Pick); }
    std::string problem;
    bool Ended() const { return next_ >= steps_.size(); }

private:
    std::optional<int> Next(ScenarioStep::Kind kind) {
        if (next_ >= steps_.size()) return std::nullopt;
        const ScenarioStep& step = steps_[next_];
        if (step.kind != kind) {
            problem = "line " + std::to_string(step.line) + ": the player must " +
                      (kind == ScenarioStep::Roll ? "roll" : "pick a pawn") + " here";
            return std::nullopt;
        }
        ++next_;
        return step.value;
    }
    const std::vector<ScenarioStep>& steps_;
    std::size_t next_ = 0;
};

class Printer final : public TableWatcher {
public:
    Printer(std::ostream& out, int seats) : out_(out), seats_(seats) {}
    void OnTurn(int seat) override { out_ << "turn seat " << seat << '\n'; }
    void OnRoll(int seat, int value, bool played, int movable) override {
        out_ << "roll seat " << seat << ": " << value;
        if (!played) {
            out_ << " (third six, not played)\n";
        } else {
            out_ << " (" << movable << " movable)\n";
        }
    }
    void OnMoved(int seat, int pawnIndex, int steps, const BoardState& state) override {
        out_ << "move " << ++moves_ << ": seat " << seat << " pawn " << pawnIndex << " by " << steps << '\n'
             << BoardText(state, seats_);
    }
    void OnExtraRoll(int seat) override { out_ << "extra roll seat " << seat << '\n'; }
    void OnFinished(int seat) override { out_ << "finished seat " << seat << '\n'; }

private:
    std::ostream& out_;
    int seats_;
    int moves_ = 0;
};

}  // namespace

int RunReplayText(const std::string& text, std::ostream& out, std::ostream& err) {
    Scenario scenario;
    if (std::string problem = ParseScenario(text, scenario); !problem.empty()) {
        err << "tavorin-sim: " << problem << '\n';
        return 2;
    }
    const char* modes[] = {"classic", "master", "quick"};
    out << "scenario: " << modes[static_cast<int>(scenario.setup.mode)] << ", " << scenario.setup.seats << " seats";
    if (!scenario.table.empty()) out << ", table " << scenario.table;
    out << ", first seat " << scenario.setup.firstSeat;
    if (scenario.setup.localSeat >= 0) out << ", local player seat " << scenario.setup.localSeat;
    out << '\n';
    Script script(scenario.steps);
    Printer printer(out, scenario.setup.seats);
    LocalTable table(scenario.setup, scenario.setup.localSeat >= 0 ? &script : nullptr, &printer);
    const MatchRecord record = table.Play();
    if (!script.problem.empty()) {
        err << "tavorin-sim: " << script.problem << '\n';
        return 2;
    }
    if (!record.error.empty()) {
        err << "tavorin-sim: " << record.error << '\n';
        return 1;
    }
    if (record.turnCapReached) {
        out << "result: turn cap reached\n";
    } else if (record.placings.size() < static_cast<std::size_t>(scenario.setup.seats)) {
        out << "result: script ended after " << record.moves << " moves\n";
    } else {
        out << "result: placings";
        for (const int seat : record.placings) out << ' ' << seat;
        out << '\n';
    }
    return 0;
}

int RunReplay(const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream file(path);
    if (!file) {
        err << "tavorin-sim: cannot read " << path << '\n';
        return 2;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return RunReplayText(text.str(), out, err);
}

}  // namespace tavorin::sim
