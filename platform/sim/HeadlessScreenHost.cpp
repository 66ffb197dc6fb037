/*
 * Destroys the shown page before building the next, so the two never exist together.
 */
#include "platform/sim/HeadlessScreenHost.h"

namespace tavorin {

ScreenPage& HeadlessScreenHost::NewPage(std::string_view name) {
    page_.reset();
    page_ = std::make_unique<Page>(std::string(name), scheduler_, lookup_);
    opened_.emplace_back(name);
    return *page_;
}

}  // namespace tavorin
