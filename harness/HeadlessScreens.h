#pragma once
// The client's screens without a window, for the harness's complete clients: a screen host
// that shows nothing, and the client's screens registered on it with layouts that declare
// nothing, so each page makes its elements on first use, as the components reach them. The
// components are the client's own (app/ClientApp registers them), so a headless client opens
// the same screens, built the same way, as the window does.

#include "platform/Outcome.h"
#include "platform/Scheduler.h"
#include "platform/ScreenRegistry.h"
#include "platform/sim/HeadlessScreenHost.h"

namespace tavorin {

// The start, menu, match and web view screens' layouts, each declaring nothing.
Outcome RegisterHeadlessLayouts(ScreenRegistry& registry);

// A headless host and a registry over it with the client's screens' layouts registered.
class HeadlessScreens {
public:
    // A layout refused by the registry breaks the contract (std::logic_error).
    explicit HeadlessScreens(Scheduler& scheduler);

    ScreenRegistry& registry() { return registry_; }
    const ScreenRegistry& registry() const { return registry_; }
    const HeadlessScreenHost& host() const { return host_; }

private:
    // The registry tears its screen down before the host goes.
    HeadlessScreenHost host_;
    ScreenRegistry registry_;
};

}  // namespace tavorin
