/*
 * Turns a scenario text into a table set-up and a list of local moves, plays the match headless
 * and prints each event as it happens. RunReplay reads the file and passes its text to
 * RunReplayText, which parses it, then gives HeadlessMatch a Script that supplies the local
 * player's moves and a Printer that writes the events. The match pulls the moves one at a time, so
 * the script must follow the order in which the rules ask for rolls and picks. The result is 2 for
 * a bad file or script, 1 for an error recorded by the match and 0 otherwise.
 */
#include "harness/Scenario.h"

#include "harness/HeadlessMatch.h"
#include "harness/SimRunner.h"
#include "platform/TextEscape.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace tavorin::sim {
namespace {

// Accepts plain digits only, with no sign. The limit of nine digits keeps strtol from overflowing
// even where long has 32 bits, since 999999999 still fits. Leading zeros pass, so "006" is 6. On
// refusal `out` keeps its value.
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
    // strtod sets errno on a range error but does not clear it, so an old value would refuse a
    // good number.
    errno = 0;
    const double v = std::strtod(word.c_str(), &end);
    // The end pointer must reach the end of the word, which refuses "2s". strtod also reads "inf"
    // and "nan", so those need the finite test. Exponents are accepted: "1.5e2" is 150 seconds.
    if (errno != 0 || end != word.c_str() + word.size() || !std::isfinite(v) || v < 0 || v > 3600) return false;
    out = static_cast<float>(v);
    return true;
}

}  // namespace

// The limit counts bytes before escaping, so the result can be longer than `limit`: each byte
// written as \xNN takes four characters.
std::string ShownText(const std::string& text, std::size_t limit) {
    static const char* const kHex = "0123456789abcdef";
    // Backslash, tab and the line ends as the platform's text files escape them; any other
    // control byte as \xNN.
    const std::string escaped = EscapeField(std::string_view(text).substr(0, limit));
    std::string out;
    for (const char ch : escaped) {
        // Where char is signed, a byte of 0x80 or more would be negative and pass the test below
        // 0x20. As unsigned it is copied unchanged, so UTF-8 text stays readable, while 0x1b
        // becomes "\x1b".
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

Outcome ReadScenarioFile(const std::string& path, std::string& text) {
    const std::string name = ShownText(path, 200);
    std::error_code error;
    // Directories are tested first because some platforms let a stream open one and fail only at
    // the read. If the test itself fails, the error code keeps it from throwing, and the open
    // below decides.
    if (std::filesystem::is_directory(path, error)) return Outcome::Failed(name + " is a directory, not a scenario file");
    std::ifstream file(path, std::ios::binary);
    if (!file) return Outcome::Failed("cannot read " + name);
    // One byte past the limit tells a file that is too long, without reading the rest.
    text.assign(kMaxScenarioBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail flags, which is the normal case here,
    // so only bad() counts as a read error. gcount then gives the true length: 1048576 bytes are
    // accepted, 1048577 are not.
    if (file.bad()) return Outcome::Failed("cannot read " + name);
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxScenarioBytes) {
        text.clear();
        return Outcome::Failed(name + " is longer than " + std::to_string(kMaxScenarioBytes) +
                               " bytes, too long for a scenario");
    }
    return Outcome::Ok();
}

// Fills `out` while reading, so a refusal leaves it partly filled, and the bot lists and steps are
// appended to what it holds: pass a fresh Scenario. Each line is checked by itself first; rules
// that span lines wait until the whole text is read, because the keywords may come in any order.
Outcome ParseScenario(const std::string& text, Scenario& out) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // These line numbers also serve as "seen" flags: lines count from 1, so 0 means the keyword
    // has not appeared.
    int modeLine = 0, seatsLine = 0, firstLine = 0, meLine = 0, diceLine = 0, delaysLine = 0, stepLine = 0;
    const auto at = [](int lineNumber, const std::string& message) {
        return Outcome::Failed("line " + std::to_string(lineNumber) + ": " + message);
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string key;
        // Blank and comment-only lines are skipped after they were counted, so messages still name
        // the line an editor shows.
        if (!(words >> key)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        auto one = [&](long low, long high, int& value) {
            return args.size() == 1 && Integer(args[0], low, high, value);
        };
        // Used for mode and seats. A repeated first, me or table line replaces the earlier one,
        // while bot-dice and bot-delays lines add to their lists.
        auto again = [&](int earlier) {
            return at(number, key + " is given a second time (first on line " + std::to_string(earlier) + ")");
        };
        int value = 0;
        if (key == "mode") {
            if (modeLine) return again(modeLine);
            if (args.size() != 1 || !ParseMode(args[0], out.setup.mode)) return at(number, "mode is classic, master or quick");
            modeLine = number;
        } else if (key == "seats") {
            if (seatsLine) return again(seatsLine);
            // The range check lets 3 through, so it is refused separately.
            if (!one(2, 4, value) || value == 3) return at(number, "seats is 2 or 4");
            out.setup.seats = value;
            seatsLine = number;
        } else if (key == "table") {
            if (args.empty()) return at(number, "table needs a description");
            out.table.clear();
            // Each word is escaped and cut on its own, and words are joined by one space whatever
            // spacing the file had.
            for (const auto& a : args) out.table += (out.table.empty() ? "" : " ") + ShownText(a);
        } else if (key == "first") {
            // Up to 3 is allowed here because the seats line may still follow. The seat is
            // compared with the real table size after the loop.
            if (!one(0, 3, value)) return at(number, "first is a seat index");
            out.setup.firstSeat = value;
            firstLine = number;
        } else if (key == "me") {
            if (!one(0, 3, value)) return at(number, "me is a seat index");
            out.setup.localSeat = value;
            meLine = number;
        } else if (key == "bot-dice") {
            for (const auto& a : args) {
                if (!Integer(a, 1, 6, value)) return at(number, "a bot dice value is 1 to 6, not '" + ShownText(a) + "'");
                out.setup.botDiceValues.push_back(value);
            }
            diceLine = number;
        } else if (key == "bot-delays") {
            for (const auto& a : args) {
                float seconds = 0;
                if (!Seconds(a, seconds)) return at(number, "a bot pause is a number of seconds, not '" + ShownText(a) + "'");
                out.setup.botDelays.push_back(seconds);
            }
            delaysLine = number;
        } else if (key == "roll") {
            if (!one(1, 6, value)) return at(number, "roll takes one value 1 to 6");
            // The step keeps its line number so that Script can name the line when the match asks
            // for something else.
            out.steps.push_back({ScenarioStep::Roll, value, number});
            if (!stepLine) stepLine = number;
        } else if (key == "pick") {
            if (!one(0, 3, value)) return at(number, "pick takes one pawn index 0 to 3");
            out.steps.push_back({ScenarioStep::Pick, value, number});
            if (!stepLine) stepLine = number;
        } else {
            return at(number, "unknown keyword '" + ShownText(key) + "'");
        }
    }
    // What the whole file lacks is named at its end.
    if (!modeLine) return at(number, "the file ends without a mode line");
    if (!seatsLine) return at(number, "the file ends without a seats line");
    if (out.setup.firstSeat >= out.setup.seats) return at(firstLine, "first names a seat the table does not have");
    if (out.setup.localSeat >= out.setup.seats) return at(meLine, "me names a seat the table does not have");
    // A negative localSeat means no local player. Four seats with a local player leave three bots,
    // without one four.
    const int bots = out.setup.seats - (out.setup.localSeat >= 0 ? 1 : 0);
    if (bots > 0 && (out.setup.botDiceValues.empty() || out.setup.botDelays.empty())) {
        // The message points at the latest of the lines involved. A keyword that never came counts
        // as 0 and so cannot win.
        return at(std::max({seatsLine, diceLine, delaysLine}), "bot seats need bot-dice and bot-delays");
    }
    // The two lists must pair up. Three dice lines of four values need twelve delays, however
    // those are split over lines.
    if (out.setup.botDiceValues.size() != out.setup.botDelays.size()) {
        return at(std::max(diceLine, delaysLine), "bot-dice and bot-delays must have the same length (" +
                                                      std::to_string(out.setup.botDiceValues.size()) + " and " +
                                                      std::to_string(out.setup.botDelays.size()) + ")");
    }
    if (out.setup.localSeat < 0 && !out.steps.empty()) return at(stepLine, "roll and pick need a local player (me)");
    return Outcome::Ok();
}

namespace {

// Feeds the local player's steps to the match through one cursor shared by rolls and picks. It
// returns nothing both when the steps run out and when the next step is of the wrong kind;
// `problem` is set only in the second case. The steps are held by reference and must outlive it.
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

// Writes the events in the order the match reports them. After a move it adds the board as it then
// stands, and moves are numbered from 1 across all seats.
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
    void OnDeadBoard() override { out_ << "dead board: no value moves any pawn, the seats still playing are placed by their pawns\n"; }

private:
    std::ostream& out_;
    int seats_;
    int moves_ = 0;
};

}  // namespace

int RunReplayText(const std::string& text, std::ostream& out, std::ostream& err) {
    Scenario scenario;
    if (const Outcome parsed = ParseScenario(text, scenario); !parsed) {
        err << "tavorin-sim: " << parsed.error << '\n';
        return 2;
    }
    // Indexed by the enum's value, so the order here must be that of MyGameMode.
    const char* modes[] = {"classic", "master", "quick"};
    out << "scenario: " << modes[static_cast<int>(scenario.setup.mode)] << ", " << scenario.setup.seats << " seats";
    if (!scenario.table.empty()) out << ", table " << scenario.table;
    out << ", first seat " << scenario.setup.firstSeat;
    if (scenario.setup.localSeat >= 0) out << ", local player seat " << scenario.setup.localSeat;
    out << '\n';
    Script script(scenario.steps);
    Printer printer(out, scenario.setup.seats);
    // Without a local seat no script is passed. The scenario, script and printer are declared
    // before the match and so outlive it.
    HeadlessMatch table(scenario.setup, scenario.setup.localSeat >= 0 ? &script : nullptr, &printer);
    const MatchRecord record = table.Play();
    // A script of the wrong kind is reported ahead of the match's own error, because it names the
    // line to correct.
    if (!script.problem.empty()) {
        err << "tavorin-sim: " << script.problem << '\n';
        return 2;
    }
    if (!record.error.empty()) {
        err << "tavorin-sim: " << record.error << '\n';
        return 1;
    }
    // The cap is tested first: a capped match can also have fewer placings than seats, and would
    // otherwise be reported as a script that ran out.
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
    std::string text;
    if (const Outcome read = ReadScenarioFile(path, text); !read) {
        err << "tavorin-sim: " << read.error << '\n';
        return 2;
    }
    return RunReplayText(text, out, err);
}

}  // namespace tavorin::sim
