#pragma once
// The player.* operations: the player store's requests, each run on the store worker.
// Refusals of the store ("User not found", "Invalid display name", …) answer with
// wire_error::kRefused and the store's message; a storage failure with kUnavailable and no
// detail of the database.

#include "services/server/NodeContext.h"
#include "services/server/ServiceOperations.h"

namespace tavorin::server {

void AddPlayerOperations(OperationTable& table, NodeContext& context);

}  // namespace tavorin::server
