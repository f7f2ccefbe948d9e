// Device bootstrap and WireGuard configurations: the device conflict the client reacts to,
// server choice, the configuration text, tunnel addresses and the edge's peer list.

#include "config_issuer.h"
#include "devstack_fixture.h"

#include <map>
#include <sstream>

using namespace vantrel::devstack;
using namespace vantrel::devstack::test;

namespace {

// A device id shared by the fixture account; the conflict tests reuse it from a second account.
const std::string kDevice = "dev_0123456789abcdef0123456789abcdef";

// Reads the configuration text's "key = value" lines into a map, splitting at the first " = ", so
// section headers and blank lines are skipped and a later duplicate key overwrites an earlier one.
std::map<std::string, std::string> configKeys(const std::string &text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find(" = ");
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return keys;
}

// Each test starts with one account whose device is already bootstrapped; config requests full
// mode on the stable channel.
class ConfigIssuerTest : public DevstackTest {
protected:
    void SetUp() override {
        token = signUp("ann@example.com");
        ASSERT_EQ(bootstrap(token, kDevice).status, 200);
    }
    // An empty server id leaves serverId out of the body, which the service treats as an automatic
    // choice.
    Reply config(const std::string &serverId = {}, const std::string &device = kDevice) {
        Json body{{"deviceUid", device}, {"mode", "full"}, {"releaseChannel", "stable"}};
        if (!serverId.empty()) body["serverId"] = serverId;
        return call("POST", "/api/v1/client/config", body, token);
    }
    std::string token;
};

// Bootstrapping the same device again by its owner succeeds and returns the trial subscription.
TEST_F(ConfigIssuerTest, BootstrapAttachesTheDeviceToOneAccount) {
    const Reply again = bootstrap(token, kDevice);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(textOf(again.body["subscription"], "planName"), "Trial");
    EXPECT_EQ(again.body["subscription"]["isActive"], true);
    EXPECT_EQ(textOf(again.body["device"], "deviceUid"), kDevice);

    const std::string other = signUp("bob@example.com");
    const Reply conflict = bootstrap(other, kDevice);
    EXPECT_EQ(conflict.status, 409);
    // The client rotates its device id when the text holds these words (with the status).
    const std::string detail = textOf(conflict.body, "detail");
    for (const char *word : {"device", "attached", "another user"}) EXPECT_NE(detail.find(word), std::string::npos) << word;

    // The second account succeeds with a new device id, while an id of only blanks is refused with
    // 400.
    EXPECT_EQ(bootstrap(other, "dev_fresh_identifier").status, 200);
    EXPECT_EQ(bootstrap(other, "   ").status, 400);
}

TEST_F(ConfigIssuerTest, ConfigurationForTheChosenServer) {
    const Reply reply = config("nl-ams-2");
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(textOf(reply.body, "serverId"), "nl-ams-2");
    EXPECT_EQ(textOf(reply.body["server"], "name"), "Netherlands #2");

    // The expected key values come from the test's fake edge, which hands out numbered key pairs
    // in order; this is the first pair issued.
    const auto keys = configKeys(textOf(reply.body, "configText"));
    EXPECT_EQ(keys.at("PrivateKey"), "priv1=");
    EXPECT_EQ(keys.at("Address"), "10.79.0.2/32");
    EXPECT_EQ(keys.at("DNS"), "10.79.0.1");
    EXPECT_EQ(keys.at("PublicKey"), "EDGE1=");
    EXPECT_EQ(keys.at("AllowedIPs"), "0.0.0.0/0");
    EXPECT_EQ(keys.at("Endpoint"), "10.77.0.32:51821");
    EXPECT_EQ(keys.at("PersistentKeepalive"), "25");
    // The edge now lists the new public key against the client's tunnel address, on the edge of
    // the chosen server.
    EXPECT_EQ(edge.peers["vtedge1"].at("pub1="), "10.79.0.2");
    // The private key is handed out, never kept.
    EXPECT_EQ(state().dump().find("priv1="), std::string::npos);
}

// An omitted serverId, auto, and auto with blanks all take the same server, so the value is
// trimmed before comparison.
TEST_F(ConfigIssuerTest, AutomaticChoiceTakesTheRouteDecision) {
    for (const char *requested : {"", "auto", "  auto  "}) {
        const Reply reply = config(requested);
        ASSERT_EQ(reply.status, 200) << requested;
        EXPECT_EQ(textOf(reply.body, "serverId"), "nl-ams-1");
        EXPECT_EQ(configKeys(textOf(reply.body, "configText")).at("Endpoint"), "10.77.0.31:51820");
    }
}

TEST_F(ConfigIssuerTest, RefusalsForDeviceServerAndSubscription) {
    struct Case {
        std::string serverId;
        std::string device;
        int status;
        const char *detailPart;
    };
    // A server that exists but is not ready answers 409, an unknown one 404, a missing device id
    // 400, and a device that was never bootstrapped 409 naming bootstrap.
    const Case cases[] = {
        {"gb-lon-1", kDevice, 409, "not ready"},
        {"xx-nowhere", kDevice, 404, "unknown server"},
        {"", "", 400, "deviceUid"},
        {"", "dev_never_bootstrapped", 409, "bootstrap"},
    };
    for (const auto &c : cases) {
        const Reply reply = config(c.serverId, c.device);
        EXPECT_EQ(reply.status, c.status) << c.serverId << " " << c.device;
        EXPECT_NE(textOf(reply.body, "detail").find(c.detailPart), std::string::npos) << reply.body.dump();
    }
    // A device bootstrapped by one account cannot be used by another, and split mode is refused.
    const std::string other = signUp("bob@example.com");
    const Reply foreign = call("POST", "/api/v1/client/config", {{"deviceUid", kDevice}, {"mode", "full"}}, other);
    EXPECT_EQ(foreign.status, 409);
    EXPECT_EQ(call("POST", "/api/v1/client/config", {{"deviceUid", kDevice}, {"mode", "split"}}, token).status, 400);

    // With the trial over the request answers 403, and no peer is added on the edge first.
    now += std::chrono::hours(24 * 15);  // the trial has run out
    EXPECT_EQ(config().status, 403);
    EXPECT_TRUE(edge.peers["vtedge0"].empty());
}

// Two devices on the same server must get different private keys and addresses, and the edge then
// holds two peers.
TEST_F(ConfigIssuerTest, EachConfigurationGetsItsOwnKeyAndAddress) {
    const std::string bob = signUp("bob@example.com");
    ASSERT_EQ(bootstrap(bob, "dev_bob").status, 200);
    const Reply first = config("nl-ams-1");
    const Reply second = call("POST", "/api/v1/client/config", {{"deviceUid", "dev_bob"}, {"serverId", "nl-ams-1"}}, bob);
    const auto a = configKeys(textOf(first.body, "configText"));
    const auto b = configKeys(textOf(second.body, "configText"));
    EXPECT_NE(a.at("PrivateKey"), b.at("PrivateKey"));
    EXPECT_NE(a.at("Address"), b.at("Address"));
    EXPECT_EQ(edge.peers["vtedge0"].size(), 2u);
}

// Peers are retired by handshake age: a peer with no handshake goes at the next configuration for
// the same device, a recent handshake keeps it.
TEST_F(ConfigIssuerTest, IdlePeersOfTheSameDeviceAreRetired) {
    config("nl-ams-1");  // pub1, never used
    config("nl-ams-1");  // pub2
    EXPECT_EQ(edge.peers["vtedge0"].count("pub1="), 0u);
    ASSERT_EQ(edge.peers["vtedge0"].count("pub2="), 1u);

    // pub2 carries a live tunnel: a new configuration must not cut it.
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    edge.handshakes["pub2="] = seconds - 30;
    config("nl-ams-1");  // pub3
    EXPECT_EQ(edge.peers["vtedge0"].count("pub2="), 1u);
    EXPECT_EQ(edge.peers["vtedge0"].count("pub3="), 1u);

    // One second past the idle limit the handshake 30 seconds earlier is now too old, so both
    // older peers go and only the newest remains.
    now += std::chrono::seconds(kPeerIdleSeconds + 1);
    config("nl-ams-1");  // pub4
    EXPECT_EQ(edge.peers["vtedge0"].count("pub2="), 0u);
    EXPECT_EQ(edge.peers["vtedge0"].count("pub3="), 0u);
    EXPECT_EQ(edge.peers["vtedge0"].size(), 1u);
    // Other servers' peers of the same device stay.
    config("nl-ams-2");
    config("nl-ams-1");
    EXPECT_EQ(edge.peers["vtedge1"].size(), 1u);
}

// Five client addresses fill the range; the sixth request answers 502.
TEST_F(ConfigIssuerTest, AddressesAreReusedAndRunOut) {
    // vtedge1 is a /29: the edge takes .1, clients get .2 to .6.
    const std::string bob = signUp("bob@example.com");
    // Uses one account with five devices, since each device holds its own address.
    std::vector<std::string> addresses;
    for (int i = 0; i < 5; ++i) {
        const std::string device = "dev_many_" + std::to_string(i);
        ASSERT_EQ(bootstrap(bob, device).status, 200);
        const Reply reply = call("POST", "/api/v1/client/config", {{"deviceUid", device}, {"serverId", "nl-ams-2"}}, bob);
        ASSERT_EQ(reply.status, 200);
        addresses.push_back(textOf(reply.body, "address"));
    }
    EXPECT_EQ(addresses.front(), "10.79.0.2/32");
    EXPECT_EQ(addresses.back(), "10.79.0.6/32");
    // The fixture device is the sixth client on this server and finds no free address.
    EXPECT_EQ(config("nl-ams-2").status, 502);

    // A device fetching again retires its idle peer first and gets that address back.
    const Reply again = call("POST", "/api/v1/client/config", {{"deviceUid", "dev_many_0"}, {"serverId", "nl-ams-2"}}, bob);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(textOf(again.body, "address"), "10.79.0.2/32");
}

// When the edge fails, the request answers 502 and stores no peer, so edge and state stay in step.
TEST_F(ConfigIssuerTest, EdgeFailureStoresNothing) {
    edge.failing = true;
    const Reply reply = config();
    EXPECT_EQ(reply.status, 502);
    EXPECT_NE(textOf(reply.body, "detail").find("edge unavailable"), std::string::npos);
    // Passes when there is no peers key or it is empty.
    EXPECT_FALSE(state().contains("peers") && !state()["peers"].empty());
}

// Clearing the fake edge's peers simulates a fresh edge; restorePeers re-adds each stored peer to
// its edge and returns an empty result here.
TEST_F(ConfigIssuerTest, RestoreAddsEveryKnownPeerBack) {
    config("nl-ams-1");
    config("nl-ams-2");
    edge.peers.clear();  // the edge was recreated
    store.transact([&](Json &s) { EXPECT_TRUE(ConfigIssuer(s, context).restorePeers().empty()); });
    EXPECT_EQ(edge.peers["vtedge0"].size(), 1u);
    EXPECT_EQ(edge.peers["vtedge1"].size(), 1u);
}

}  // namespace
