#pragma once
// The operator's commands over one wallet store. tavorin-admin's main() reads the settings,
// opens the store and hands the command line's remaining arguments here, so the commands run
// the same against any connection (a test gives one whose answers get lost).
//
//   player ID                      the wallet rows of the player
//   pending                        the cash-outs that await payment
//   settle ROW RUPEES [--status S] marks cash-out ROW paid, if it still holds RUPEES
//   payment ID COINS [--key K]     records a paid payment once under key K (a printed fresh
//                                  key without one); a lost answer is checked by the key

#include <cstdio>
#include <string>
#include <vector>

namespace tavorin {

class Random;
namespace wallet {
class WalletStore;
}

struct AdminOutput {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// Runs one command; returns the exit code: 0 done, 1 failed or nothing done (said on `err`),
// 2 a command line that makes no sense. `keys` must be the operating system's generator.
int RunAdminCommand(const std::vector<std::string>& args, wallet::WalletStore& database, Random& keys,
                    AdminOutput output = {});

}  // namespace tavorin
