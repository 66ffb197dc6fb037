// The wallet identity bound when the menu opens, for a guest over the in-process services.
#include "menu/GuestWalletBinding.h"
#include "tests/menu/SignedInClient.h"
#include "wallet/ClientWallet.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

class GuestWalletBindingTest : public testing::SignedInClient {
protected:
    // The SignedInClient base is constructed before this member, so what the binding is handed
    // already exists.
    GuestWalletBinding binding{GuestWalletBinding::Ports{manager(), session(), client.wallet(), queue, walletDatabase, log}};
};

TEST_F(GuestWalletBindingTest, BeforeSignInNothingIsBoundAndTheWalletWaits) {
    binding.Bind();
    EXPECT_EQ(client.wallet().Player_Playfab_id, "");
    // Time passes without an identity, and the wallet must still not count itself as reconciled.
    clock.Advance(1);
    EXPECT_FALSE(client.wallet().CrossCheckedDB);
}

TEST_F(GuestWalletBindingTest, ANewGuestGetsARowWithTheRecordsBalanceOnceAndTheWalletReconcilesIt) {
    SignIn();
    const std::string id = manager().PlayFabId;
    const int coins = *session().myPlayerData.GetCoins();
    // The row has to be missing at this point, or the balance found after Bind could have come
    // from signing in.
    ASSERT_FALSE(walletDatabase.SumCoins(id).has_value());
    binding.Bind();
    EXPECT_EQ(client.wallet().Player_Playfab_id, id);
    EXPECT_EQ(client.wallet().Player_NickName, session().nameMy.value_or(""));
    EXPECT_EQ(walletDatabase.SumCoins(id), coins);
    ASSERT_TRUE(RunUntil([this] { return client.wallet().CrossCheckedDB; }, 5));

    // The same player at the next menu: bound already, nothing is set again.
    client.wallet().Player_Playfab_id = "changed since";
    // A second assignment would overwrite the marker text, so its survival shows that Bind left
    // the identity alone.
    binding.Bind();
    EXPECT_EQ(client.wallet().Player_Playfab_id, "changed since");
    EXPECT_EQ(walletDatabase.SumCoins(id), coins);
}

TEST_F(GuestWalletBindingTest, AGuestWithARowKeepsTheDatabasesBalance) {
    SignIn();
    const std::string id = manager().PlayFabId;
    // The row exists with 777 coins before Bind runs, so Bind must neither replace that balance
    // nor add the record's coins to it. After the reconciliation the session's record shows 777
    // too.
    walletDatabase.RegisterNewUser(wallet::WalletIdentity{id, "before", "", ""}, "", 777);
    binding.Bind();
    EXPECT_EQ(walletDatabase.SumCoins(id), 777);
    ASSERT_TRUE(RunUntil([this] { return client.wallet().CrossCheckedDB; }, 5));
    EXPECT_EQ(session().myPlayerData.GetCoins(), 777) << "the database wins the reconciliation";
}

}  // namespace
}  // namespace tavorin
