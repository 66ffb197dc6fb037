// Arbitrary bytes as a scenario file for tavorin-sim --replay. A refusal names its line and
// shows the file's bytes escaped; an accepted scenario is a table the simulator can seat, and
// replaying it ends (the turn cap bounds it) without a failed board check.
#include "harness/Scenario.h"
#include "harness/SimRunner.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

bool HasControlByte(const std::string& text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// The replay plays the match: only short scripts and bot lists, so one input stays quick.
constexpr std::size_t kMaxReplayedBytes = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tavorin::sim::Scenario scenario;
    const tavorin::Outcome parsed = tavorin::sim::ParseScenario(text, scenario);
    if (!parsed) {
        if (parsed.error.rfind("line ", 0) != 0 || HasControlByte(parsed.error)) std::abort();
        return 0;
    }
    const auto& setup = scenario.setup;
    if (setup.seats != 2 && setup.seats != 4) std::abort();
    if (setup.firstSeat < 0 || setup.firstSeat >= setup.seats || setup.localSeat >= setup.seats) std::abort();
    if (setup.botDiceValues.size() != setup.botDelays.size()) std::abort();
    for (const int value : setup.botDiceValues) {
        if (value < 1 || value > 6) std::abort();
    }
    for (const float seconds : setup.botDelays) {
        if (!std::isfinite(seconds) || seconds < 0) std::abort();
    }
    int line = 0;
    for (const auto& step : scenario.steps) {
        const bool inRange = step.kind == tavorin::sim::ScenarioStep::Roll ? step.value >= 1 && step.value <= 6
                                                                           : step.value >= 0 && step.value <= 3;
        if (!inRange || step.line <= line) std::abort();
        line = step.line;
    }
    if (HasControlByte(scenario.table)) std::abort();

    if (size > kMaxReplayedBytes) return 0;
    std::ostringstream out, err;
    const int exit = tavorin::sim::RunReplayText(text, out, err);
    if (exit == 1) std::abort();  // a board check failed
    return 0;
}
