#pragma once
// A scenario file: the table, the seats, the bot lists and the local player's rolls and
// picks in order. The format is described in the README under "Scenario files".

#include "harness/Match.h"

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

// Parses a scenario; returns an error message ("line N: ...") or empty on success.
std::string ParseScenario(const std::string& text, Scenario& out);

}  // namespace tavorin::sim
