#pragma once
// A scenario file: the table, the seats, the bot lists and the local player's rolls and
// picks in order. The format is described in the README under "Scenario files".

#include "harness/Match.h"
#include "platform/Outcome.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavorin::sim {

struct ScenarioStep {
    enum Kind { Roll, Pick } kind;
    int value;
    int line;
};

struct Scenario {
    TableSetup setup;
    std::string table;  // as written, for the printout
    std::vector<ScenarioStep> steps;
};

// The largest scenario file read; anything longer (endless input included) is refused.
inline constexpr std::size_t kMaxScenarioBytes = 1 << 20;

// Parses a scenario. A refusal names its line ("line N: ..."); bytes of the file that
// appear in it are shown escaped, never raw.
Outcome ParseScenario(const std::string& text, Scenario& out);

// Reads a scenario file of at most kMaxScenarioBytes into `text`. A directory, an
// unreadable file and a longer one are refused.
Outcome ReadScenarioFile(const std::string& path, std::string& text);

// `text` as it may appear in a message: control bytes and backslashes escaped, at most
// `limit` bytes of it, with "..." when cut.
std::string ShownText(const std::string& text, std::size_t limit = 40);

}  // namespace tavorin::sim
