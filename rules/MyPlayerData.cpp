#include "rules/MyPlayerData.h"

namespace tavorin {

std::optional<std::string> MyPlayerData::Value(std::string_view key) const {
    if (!data_) return std::nullopt;
    const auto it = data_->find(key);
    if (it == data_->end()) return std::nullopt;
    return it->second;
}

}  // namespace tavorin
