/*
 * Keeps operations in a map keyed by name, throwing on an unusable or repeated entry, with no
 * locking of its own.
 */
#include "services/server/ServiceOperations.h"

#include <stdexcept>

namespace tavorin::server {

void OperationTable::Add(Operation operation) {
    if (operation.name.empty() || !operation.handle) {
        throw std::logic_error("an operation needs a name and a handler");
    }
    // Copied first because the move below may empty operation.name, which the duplicate message
    // still needs.
    const std::string name = operation.name;
    if (!operations_.emplace(name, std::move(operation)).second) {
        throw std::logic_error("operation registered twice: " + name);
    }
}

// Null when unknown; the pointer survives later Adds, since map nodes never move.
const Operation* OperationTable::Find(std::string_view name) const {
    const auto it = operations_.find(name);
    return it == operations_.end() ? nullptr : &it->second;
}

// Sorted by name, the map's order.
std::vector<std::string> OperationTable::Names() const {
    std::vector<std::string> names;
    names.reserve(operations_.size());
    for (const auto& entry : operations_) names.push_back(entry.first);
    return names;
}

}  // namespace tavorin::server
