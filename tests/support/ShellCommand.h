#pragma once
// Runs a shell command and hands back what it printed, without the trailing line end: the
// tests that start a database server of their own call the test server script this way.

#include <cstdio>
#include <string>

namespace tavorin::testing {

inline std::string RunShellCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace tavorin::testing
