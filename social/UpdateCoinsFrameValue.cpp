/*
 * Polls the session's player record and rewrites the coin label when the stored balance differs
 * from the one shown last.
 */
#include "social/UpdateCoinsFrameValue.h"

#include "accounts/PlayerSession.h"
#include "platform/Screen.h"
#include "social/ShopCatalogue.h"

namespace tavorin {

UpdateCoinsFrameValue::UpdateCoinsFrameValue(TextElement& text, const PlayerSession& session, Scheduler& scheduler)
    : text_(text), session_(session), scheduler_(scheduler) {}

UpdateCoinsFrameValue::~UpdateCoinsFrameValue() { scheduler_.Cancel(poll_); }

void UpdateCoinsFrameValue::Start() {
    // A second Start replaces the running poll instead of adding another.
    scheduler_.Cancel(poll_);
    poll_ = scheduler_.Every(kPollSeconds, kPollSeconds, [this] { Poll(); });
}

void UpdateCoinsFrameValue::Poll() {
    const MyPlayerData& data = session_.myPlayerData;
    // GetCoins answers -1 for a missing key as for a stored -1: only a stored balance shows.
    if (!data.Has(MyPlayerData::CoinsKey)) return;
    const auto coins = data.GetCoins();
    // currentValue starts empty, which differs from any balance, so a first balance of 0 is shown
    // too.
    if (!coins || coins == currentValue) return;
    currentValue = *coins;
    text_.SetText(CoinLabelText(*coins));
}

}  // namespace tavorin
