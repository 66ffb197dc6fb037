#pragma once
// The wallet.* operations of the node's table.

#include "services/server/NodeContext.h"
#include "services/server/ServiceOperations.h"

namespace tavorin::server {

void AddWalletOperations(OperationTable& table, NodeContext& context);

}  // namespace tavorin::server
