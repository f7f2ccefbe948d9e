// Server failures set by the operator: the configuration request of the failing server is
// refused while the others still get theirs, the probe refuses only that server's tunnel
// network, and healing brings both back.

#include "server_faults.h"
#include "devstack_fixture.h"
#include "operator_cli.h"

#include <sstream>

using namespace vantrel::devstack;
using namespace vantrel::devstack::test;

namespace {

const std::string kDevice = "dev_00112233445566778899aabbccddeeff";
const std::vector<std::string> kTunnels{"10.78.0.0/16", "10.79.0.0/16"};

class ServerFaultsTest : public DevstackTest {
protected:
    // The operator's command line, as stack.sh runs it.
    int faultCommand(const std::string &server, const std::string &mode, std::string *output = nullptr) {
        std::ostringstream out, err;
        const int code =
            runOperatorCommand("server-fault", CliArgs({"--server", server, "--mode", mode, "--data", directory.string()}), out, err);
        if (output) *output = out.str() + err.str();
        return code;
    }
    Reply config(const std::string &token, const std::string &serverId) {
        return call("POST", "/api/v1/client/config", {{"deviceUid", kDevice}, {"mode", "full"}, {"serverId", serverId}}, token);
    }
};

TEST_F(ServerFaultsTest, ConfigFailureRefusesOnlyThatServerUntilHealed) {
    const std::string token = signUp("ann@example.com");
    ASSERT_EQ(bootstrap(token, kDevice).status, 200);
    ASSERT_EQ(faultCommand("nl-ams-1", "config"), 0);

    const Reply refused = config(token, "nl-ams-1");
    EXPECT_EQ(refused.status, 409);
    EXPECT_NE(textOf(refused.body, "detail").find("nl-ams-1"), std::string::npos);
    // The automatic choice lands on the same server and is refused as well.
    EXPECT_EQ(config(token, "auto").status, 409);
    EXPECT_EQ(config(token, "nl-ams-2").status, 200);
    EXPECT_TRUE(edge.peers["vtedge0"].empty()) << "a refused request put a peer on the edge";

    ASSERT_EQ(faultCommand("nl-ams-1", "none"), 0);
    EXPECT_EQ(config(token, "nl-ams-1").status, 200);
}

TEST_F(ServerFaultsTest, ProbeAnswersByTheTunnelTheRequestCameThrough) {
    ASSERT_EQ(faultCommand("nl-ams-2", "probe"), 0);
    ASSERT_EQ(faultCommand("nl-ams-1", "silent"), 0);  // the scripts' business: the probe does not care
    const struct {
        const char *address;
        int status;
    } cases[] = {
        {"10.78.0.2", 204},    // nl-ams-1's tunnel
        {"10.79.0.3", 503},    // nl-ams-2's tunnel (a /29 in the fixture)
        {"10.79.0.200", 204},  // inside the allowed /16 but outside nl-ams-2's network
        {"10.77.0.2", 403},    // the underlay
        {"garbage", 403},
    };
    const Json faulted = state();
    for (const auto &row : cases) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(probeStatus(row.address, kTunnels, layout, faulted), row.status);
    }
    ASSERT_EQ(faultCommand("nl-ams-2", "none"), 0);
    EXPECT_EQ(probeStatus("10.79.0.3", kTunnels, layout, state()), 204);
}

TEST_F(ServerFaultsTest, OneFaultPerServerAndUnknownModesRefused) {
    ASSERT_EQ(faultCommand("nl-ams-1", "probe"), 0);
    std::string listed;
    ASSERT_EQ(faultCommand("nl-ams-1", "config", &listed), 0);
    EXPECT_EQ(Json::parse(listed), Json::parse(R"({"nl-ams-1": "config"})"));
    EXPECT_EQ(serverFault(state(), "nl-ams-1"), ServerFault::Config);
    EXPECT_EQ(serverFault(state(), "nl-ams-2"), ServerFault::None);

    std::string refusal;
    EXPECT_EQ(faultCommand("nl-ams-1", "slow", &refusal), 1);
    EXPECT_NE(refusal.find("unknown mode slow"), std::string::npos);
    EXPECT_EQ(serverFault(state(), "nl-ams-1"), ServerFault::Config) << "a refused change kept the old fault";
}

}  // namespace
