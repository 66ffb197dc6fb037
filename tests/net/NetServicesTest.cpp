// Which settings can run a client on tavorin-services.
#include "platform/net/NetServices.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin {
namespace {

// Runs each pair of settings through CheckSettings, which returns an empty text for settings it
// accepts and a reason otherwise.
TEST(NetServicesSettings, OnlyAServiceAddressWithoutADatabaseSettingRuns) {
    struct Case {
        std::string address;
        std::string connString;
        std::string refusal;  // empty: accepted
    };
    // Accepted addresses have the scheme ws or wss, a host and a port. The refused ones each lack
    // one of these or use another scheme, except the row that sets a database as well.
    const Case cases[] = {
        {"", "", ""},  // the in-process services
        {"", "SERVER=db;DATABASE=w", ""},
        {"ws://127.0.0.1:7350", "", ""},
        {"wss://services.example:443", "", ""},
        {"ws://127.0.0.1:7350", "SERVER=db;DATABASE=w;PASSWORD=hunter2", "connString and servicesAddress are both set"},
        {"http://127.0.0.1:7350", "", "servicesAddress must be"},
        {"ws://127.0.0.1", "", "servicesAddress must be"},
        {"ws://:7350", "", "servicesAddress must be"},
        {"127.0.0.1:7350", "", "servicesAddress must be"},
    };
    for (const Case& c : cases) {
        DeploymentSettings settings;
        settings.servicesAddress = c.address;
        settings.connString = c.connString;
        const std::string refusal = NetServices::CheckSettings(settings);
        // Wanted looks only at whether an address is given. It is true for a malformed one too, so
        // it does not replace CheckSettings.
        EXPECT_EQ(NetServices::Wanted(settings), !c.address.empty());
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "") << c.address;
        } else {
            // rfind from position 0 can match only at the start, so this tests a prefix and leaves
            // the rest of the message free.
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << c.address << ": " << refusal;
            EXPECT_EQ(refusal.find("hunter2"), std::string::npos) << "no part of a setting's value is shown";
        }
    }
}

TEST(NetServicesSettings, TheAddressIsASettingLikeTheOthers) {
    DeploymentSettings settings;
    EXPECT_EQ(settings.Get("servicesAddress"), "");
    // Setting by name must reach the same field that the code reads directly.
    ASSERT_TRUE(settings.Set("servicesAddress", "ws://127.0.0.1:7350"));
    EXPECT_EQ(settings.servicesAddress, "ws://127.0.0.1:7350");
    EXPECT_NE(std::find(DeploymentSettings::Keys().begin(), DeploymentSettings::Keys().end(), "servicesAddress"),
              DeploymentSettings::Keys().end());
    EXPECT_FALSE(DeploymentSettings::IsSecret("servicesAddress"));
}

}  // namespace
}  // namespace tavorin
