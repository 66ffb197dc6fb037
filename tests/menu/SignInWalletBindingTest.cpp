// The wallet identity bound by the sign-in flow, for a guest over the in-process services:
// no screen is built here (the scene loader only records what is asked), so what is bound is
// bound by signing in.
#include "accounts/GuestAccount.h"
#include "tests/menu/SignedInClient.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"
#include "wallet/GuestWalletBinding.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

class SignInWalletBindingTest : public testing::SignedInClient {};

TEST_F(SignInWalletBindingTest, BeforeSignInNothingIsBoundAndTheWalletWaits) {
    clock.Advance(1);
    EXPECT_EQ(client.wallet().Player_Playfab_id, "");
    EXPECT_FALSE(client.wallet().CrossCheckedDB);
}

TEST_F(SignInWalletBindingTest, SigningInGivesANewGuestOneRowWithTheRecordsBalanceAndTheWalletReconcilesIt) {
    SignIn();
    const std::string id = manager().PlayFabId;
    const auto coins = session().myPlayerData.GetCoins();
    ASSERT_TRUE(coins.has_value());
    EXPECT_EQ(client.wallet().Player_Playfab_id, id);
    EXPECT_EQ(client.wallet().Player_NickName, session().nameMy.value_or(""));
    EXPECT_EQ(walletDatabase.PlayerRows(id).size(), 1u);
    EXPECT_EQ(walletDatabase.SumCoins(id), *coins);
    ASSERT_TRUE(RunUntil([this] { return client.wallet().CrossCheckedDB; }, 5));
    EXPECT_EQ(session().myPlayerData.GetCoins(), coins);
}

TEST_F(SignInWalletBindingTest, AGuestWhoHasARowKeepsTheDatabasesBalance) {
    // The account exists before this sign-in (made from the same device id), and so does its row.
    std::string id;
    const std::unique_ptr<PlayerBackend> earlier = services.NewBackend();
    earlier->LoginWithCustomID(
        DeviceCustomId(preferences, systemRandom), true, [&id](const LoginResult& result) { id = result.PlayFabId; },
        [](const std::string&) {});
    ASSERT_TRUE(RunUntil([&id] { return !id.empty(); }, 5));
    walletDatabase.RegisterNewUser(wallet::WalletIdentity{id, "before", "", ""}, "", 777);

    SignIn();
    ASSERT_EQ(manager().PlayFabId, id);
    EXPECT_EQ(walletDatabase.PlayerRows(id).size(), 1u);
    ASSERT_TRUE(RunUntil([this] { return client.wallet().CrossCheckedDB; }, 5));
    EXPECT_EQ(walletDatabase.SumCoins(id), 777);
    EXPECT_EQ(session().myPlayerData.GetCoins(), 777) << "the database wins the reconciliation";
}

TEST_F(SignInWalletBindingTest, ARecordWithoutABalanceMakesNoRowUntilItHasOne) {
    DirectWalletService service(walletDatabase, queue, clock);
    GuestWalletBinding binding({session(), client.wallet(), service, log});
    session().myPlayerData = MyPlayerData(MyPlayerData::UserData{{"PlayerName", "Asha"}});
    binding.Bind("P-NEW");
    EXPECT_FALSE(walletDatabase.SumCoins("P-NEW").has_value());
    session().myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "40"}});
    binding.Bind("P-NEW");
    EXPECT_EQ(walletDatabase.SumCoins("P-NEW"), 40);
}

}  // namespace
}  // namespace tavorin
