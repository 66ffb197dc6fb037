#pragma once
// A coin label that follows the player's balance: every 0.2 seconds (the first time 0.2
// seconds after Start) the record's balance is compared with the one shown last, and a new
// one is shown (CoinLabelText: "0", "05", "1 234 567", "-05"). While the record holds no
// balance the label keeps what it showed.

#include "platform/Scheduler.h"

#include <cstdint>
#include <optional>

namespace tavorin {

class PlayerSession;
class TextElement;

class UpdateCoinsFrameValue {
public:
    static constexpr double kPollSeconds = 0.2;

    UpdateCoinsFrameValue(TextElement& text, const PlayerSession& session, Scheduler& scheduler);
    ~UpdateCoinsFrameValue();
    UpdateCoinsFrameValue(const UpdateCoinsFrameValue&) = delete;
    UpdateCoinsFrameValue& operator=(const UpdateCoinsFrameValue&) = delete;

    void Start();

    // The balance shown last; none before the first.
    std::optional<std::int64_t> currentValue;

private:
    void Poll();

    TextElement& text_;
    const PlayerSession& session_;
    Scheduler& scheduler_;
    Scheduler::Handle poll_ = 0;
};

}  // namespace tavorin
