#pragma once
// How an operation tells its caller that it failed, when the caller must know and act:
// Outcome::Ok(), or Outcome::Failed with a text for the log or the player. An operation
// whose only failure is "there is none" returns std::optional instead; an answer that comes
// later arrives as a callback on a later scheduler step. Exceptions are kept for broken
// programmer contracts and for the SQL layer, whose errors the worker queue catches.

#include <string>
#include <utility>

namespace tavorin {

struct Outcome {
    bool ok = true;
    std::string error;  // empty when ok

    static Outcome Ok() { return {}; }
    static Outcome Failed(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

}  // namespace tavorin
