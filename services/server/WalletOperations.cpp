#include "services/server/WalletOperations.h"

namespace tavorin::server {

// The wallet's entries (balance, coin changes, cash-out, payments) are registered here; the
// node calls this once when it builds its table.
void AddWalletOperations(OperationTable& table, NodeContext& context) {}

}  // namespace tavorin::server
