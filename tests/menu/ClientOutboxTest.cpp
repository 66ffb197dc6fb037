// The client hands its data folder's stored outbox to its wallet component: a coin change of
// the signed-in player is stored there, and leaves it once the database has confirmed it.
#include "tests/menu/SignedInClient.h"
#include "wallet/ClientWallet.h"
#include "protocol/WalletReasons.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

class ClientOutboxTest : public testing::SignedInClient {};

TEST_F(ClientOutboxTest, TheClientsWalletStoresItsChangesInTheDataFoldersOutbox) {
    SignIn();
    const std::string id = manager().PlayFabId;
    const std::int64_t coins = *session().myPlayerData.GetCoins();
    ASSERT_EQ(walletDatabase.SumCoins(id), coins) << "signing in gives the guest its wallet row";
    ClientWallet& wallet = client.wallet();
    wallet.Player_Playfab_id = id;
    bool equalized = false;
    wallet.EqualizeCoins([&](bool ok) { equalized = ok; });
    ASSERT_TRUE(RunUntil([&] { return equalized; }, 1));
    EXPECT_EQ(walletOutbox.writes, 0);

    // A data folder that refuses the write is logged; the change still reaches the database.
    walletOutbox.failWrites = true;
    ASSERT_TRUE(manager().AddCoinsRequest(-5, wallet_reason::kNameGrant));
    EXPECT_TRUE(log.Contains("Wallet outbox not saved: the text cannot be written"));
    walletOutbox.failWrites = false;
    ASSERT_TRUE(manager().AddCoinsRequest(-7, wallet_reason::kNameGrant));
    ASSERT_TRUE(RunUntil([&] { return walletDatabase.SumCoins(id) == coins - 12; }, 1));
    EXPECT_EQ(walletOutbox.text, "");  // both confirmed
    EXPECT_GE(walletOutbox.writes, 2);
}

}  // namespace
}  // namespace tavorin
