/*
 * Registers the app's four scenes with layouts that build nothing, on a host that creates elements
 * at their first lookup, so screen code can run without real layouts.
 */
#include "harness/HeadlessScreens.h"

#include "app/ClientApp.h"

#include <stdexcept>
#include <string_view>

namespace tavorin {

Outcome RegisterHeadlessLayouts(ScreenRegistry& registry) {
    for (const std::string_view name :
         {ClientApp::kStartScene, ClientApp::kMenuScene, ClientApp::kGameScene, ClientApp::kWebViewScene}) {
        // Stops at the first refusal, which the constructor turns into an exception.
        if (Outcome outcome = registry.RegisterLayout(name, [](ScreenPage&) {}); !outcome) return outcome;
    }
    return Outcome::Ok();
}

HeadlessScreens::HeadlessScreens(Scheduler& scheduler)
    : host_(scheduler, ElementSet::Lookup::CreateOnFirstUse), registry_(host_) {
    if (Outcome outcome = RegisterHeadlessLayouts(registry_); !outcome) {
        throw std::logic_error("the headless screens: " + outcome.error);
    }
}

}  // namespace tavorin
