#pragma once
// Why coins change, as a change carries it from the client's outbox to the wallet. The
// services accept only these, each with its own check (WalletGate); the texts travel and are
// stored, so they never change.

#include <string_view>

namespace tavorin::wallet_reason {

inline constexpr std::string_view kEntryFee = "entry-fee";    // the fee of the room `room`
inline constexpr std::string_view kPrize = "prize";           // the prize of the room `room`
inline constexpr std::string_view kNameGrant = "name-grant";  // the configured display-name grant
inline constexpr std::string_view kShopPurchase = "shop-purchase";  // a pack of the shop, `room` names it
inline constexpr std::string_view kFacebookLink = "facebook-link";  // the reward for linking Facebook

}  // namespace tavorin::wallet_reason
