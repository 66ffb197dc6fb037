#include "protocol/ServiceCalls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tavorin {
namespace {

// docs/protocol.md is what the node's and the client's authors read: every operation and
// every error code must be there, written as code (`name`).
TEST(ProtocolDocumentTest, NamesEveryOperationAndErrorCode) {
    std::ifstream file(std::string(TAVORIN_SOURCE_DIR) + "/docs/protocol.md");
    ASSERT_TRUE(file) << "docs/protocol.md is missing";
    std::stringstream text;
    text << file.rdbuf();
    const std::string document = text.str();
    const auto documented = [&document](std::string_view name) {
        return document.find("`" + std::string(name) + "`") != std::string::npos;
    };
    for (std::string_view operation : calls::kAllOperations) EXPECT_TRUE(documented(operation)) << operation;
    for (std::string_view code : {wire_error::kBadFrame, wire_error::kUnknownOperation, wire_error::kBadArguments,
                                  wire_error::kNotSignedIn, wire_error::kForbidden, wire_error::kRefused,
                                  wire_error::kRateLimited, wire_error::kUnavailable}) {
        EXPECT_TRUE(documented(code)) << code;
    }
    EXPECT_TRUE(documented(calls::kRoomTopic));
}

}  // namespace
}  // namespace tavorin
