/*
 * Builds an in-process development service for tests: each fixture gets its own temporary
 * directory holding a StateStore, a clock field the test sets directly, a CodeSink that keeps
 * every delivered code, and a fake EdgeControl that records peers in maps. The constructor hands
 * these to a ServiceContext by pointer or by a lambda over `this`, so later changes to `now`,
 * `edge.failing` or `layout` are seen by the next request. call() turns a method, a path with
 * query string, a JSON body and a token into an ApiRequest and gives it to a fresh DevApi. The
 * other helpers build on call(), and state() copies the stored document out for inspection.
 */
#pragma once
// A development service without sockets or WireGuard: a temporary data directory, a clock
// the test moves, a mailbox that keeps the codes, and an edge that records its peers.

#include "dev_api.h"
#include "service_context.h"
#include "stack_layout.h"
#include "state_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace vantrel::devstack::test {

// Keeps every delivery in arrival order, so tests can read the code the service would have sent.
class CapturedCodes final : public CodeSink {
public:
    void deliver(const CodeDelivery &delivery) override { deliveries.push_back(delivery); }
    // Searches newest first, so after several requests to one recipient the latest code wins;
    // returns an empty string when nothing was sent there.
    std::string lastCodeTo(const std::string &recipient) const {
        for (auto it = deliveries.rbegin(); it != deliveries.rend(); ++it)
            if (it->recipient == recipient) return it->code;
        return {};
    }
    std::vector<CodeDelivery> deliveries;
};

// Stands in for the WireGuard edge. Key pairs are numbered per fixture, the first being "priv1="
// and "pub1="; setting failing makes key generation and addPeer throw EdgeError, while removePeer
// and latestHandshakes ignore it.
class FakeEdge final : public EdgeControl {
public:
    KeyPair generateKeyPair() override {
        if (failing) throw EdgeError("wg genkey failed: test");
        ++generated;
        return {"priv" + std::to_string(generated) + "=", "pub" + std::to_string(generated) + "="};
    }
    void addPeer(const EdgeSlot &slot, const std::string &key, const std::string &address) override {
        if (failing) throw EdgeError("wg set failed: test");
        // Adding a key already on that interface overwrites its address, so each key keeps one
        // address per interface.
        peers[slot.interfaceName][key] = address;
    }
    void removePeer(const EdgeSlot &slot, const std::string &key) override { peers[slot.interfaceName].erase(key); }
    // Returns the same map whatever the slot; tests fill handshakes to make peers look connected.
    std::map<std::string, long long> latestHandshakes(const EdgeSlot &) override { return handshakes; }

    bool failing = false;
    int generated = 0;
    std::map<std::string, std::map<std::string, std::string>> peers;  // interface -> key -> address
    std::map<std::string, long long> handshakes;
};

// Two healthy servers tied to edge slots 0 and 1, and gb-lon-1 in maintenance with no edgeSlot and
// clientConfigReady false, a server that is listed but cannot be used.
inline Json testServers() {
    return Json::parse(R"({"servers": [
      {"id": "nl-ams-1", "title": "Netherlands #1", "country": "NL", "city": "Amsterdam", "status": "healthy",
       "healthScore": 97, "latencyMs": 44, "edgeSlot": 0},
      {"id": "nl-ams-2", "title": "Netherlands #2", "country": "NL", "city": "Amsterdam", "status": "healthy",
       "healthScore": 88, "latencyMs": 58, "edgeSlot": 1},
      {"id": "gb-lon-1", "title": "London #1", "country": "GB", "city": "London", "status": "maintenance",
       "healthScore": 40, "clientConfigReady": false}]})");
}

inline Json testEdge() {
    return Json::parse(R"({"clientAllowedIps": "0.0.0.0/0", "persistentKeepalive": 25, "slots": [
      {"interface": "vtedge0", "endpointHost": "10.77.0.31", "listenPort": 51820, "address": "10.78.0.1",
       "prefix": 16, "publicKey": "EDGE0="},
      {"interface": "vtedge1", "endpointHost": "10.77.0.32", "listenPort": 51821, "address": "10.79.0.1",
       "prefix": 29, "publicKey": "EDGE1="}]})");
}

class DevstackTest : public ::testing::Test {
protected:
    // The directory name joins the process id and a per-process counter, so fixtures in one run
    // and test processes running side by side never share a directory. Members are initialized in
    // declaration order, which puts directory before layout and store, as store needs the
    // directory path.
    DevstackTest()
        : directory(std::filesystem::temp_directory_path() /
                    ("devstack-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter())))
        , layout(stackLayoutFromJson(testServers(), testEdge()))
        , store(directory.string()) {
        // The lambda reads `now` on every call, so a test that moves `now` moves the service's
        // clock as well.
        context.now = [this] { return now; };
        context.codes = &codes;
        context.edge = &edge;
        context.layout = &layout;
        context.dataDirectory = directory.string();
        context.publicBaseUrl = "https://10.77.0.1:8443";
    }
    // Deletes the whole data directory, so the next test starts with an empty store.
    ~DevstackTest() override { std::filesystem::remove_all(directory); }

    // Splits the query at '?' and '&'; e.g. "/m?x=1&y" gives path "/m" with x = "1" and y = "",
    // and a repeated key keeps its last value. A body is sent only for POST, and an empty token
    // sends no Authorization header. Each request gets a new DevApi over the same store and
    // context, so nothing kept in a DevApi object carries across calls.
    Reply call(const std::string &method, const std::string &path, const Json &body = Json::object(), const std::string &token = {}) {
        ApiRequest request;
        request.method = method;
        const auto query = path.find('?');
        request.path = path.substr(0, query);
        if (query != std::string::npos) {
            std::string rest = path.substr(query + 1);
            while (!rest.empty()) {
                const auto amp = rest.find('&');
                const std::string pair = rest.substr(0, amp);
                const auto eq = pair.find('=');
                request.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
                rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
            }
        }
        if (!token.empty()) request.authorization = "Bearer " + token;
        if (method == "POST") request.body = body.dump();
        // Tests change clientAddress to act as a different client between calls.
        request.remoteAddress = clientAddress;
        return DevApi(store, context).handle(request);
    }

    // Registers with a password and answers the access token.
    std::string signUp(const std::string &email) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        const Reply reply = call("POST", "/api/v1/auth/register", {{"email", email}, {"password", "secret1"}});
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        return textOf(reply.body, "accessToken");
    }

    Reply startCode(const std::string &email) {
        return call("POST", "/api/v1/auth/challenge/start", {{"method", "email_code"}, {"email", email}});
    }

    // Device fields are fixed, so only the address and the code vary between calls.
    Reply verifyCode(const std::string &email, const std::string &code) {
        return call("POST", "/api/v1/auth/challenge/verify",
                    {{"method", "email_code"},
                     {"code", code},
                     {"email", email},
                     {"deviceName", "pc"},
                     {"platform", "windows"},
                     {"appVersion", "0.2.39-windows-clean-server-ui"}});
    }

    Reply bootstrap(const std::string &token, const std::string &deviceUid) {
        return call("POST", "/api/v1/client/bootstrap",
                    {{"deviceUid", deviceUid},
                     {"deviceName", "pc"},
                     {"platform", "windows"},
                     {"appVersion", "0.2.39-windows-clean-server-ui"},
                     {"releaseChannel", "stable"}},
                    token);
    }

    // Copies the document out inside a transaction, so tests can inspect it after the transaction
    // ends.
    Json state() {
        Json copy;
        store.transact([&](Json &s) { copy = s; });
        return copy;
    }

    // A function-local static avoids defining a static data member in a header; the count is
    // shared by every fixture in the process.
    static int &counter() {
        static int value = 0;
        return value;
    }

    std::filesystem::path directory;
    // A fixed start time; tests advance it with std::chrono durations.
    TimePoint now = *parseIsoUtc("2026-03-05T12:00:00.000Z");
    std::string clientAddress = "10.77.0.2";  // where requests come from
    CapturedCodes codes;
    FakeEdge edge;
    StackLayout layout;
    StateStore store;
    ServiceContext context;
};

}  // namespace vantrel::devstack::test
