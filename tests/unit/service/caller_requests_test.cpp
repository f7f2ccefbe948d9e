// The requests that depend on who asks: which caller may connect which configuration, take
// the tunnel down or replace it, change its start type and remove another user's file, with the refusals' exact
// replies and log lines.

#include "service/protocol/caller_requests.h"

#include "tests/unit/service/fake_service_actions.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::service {
namespace {

// Sent in the X-Vantrel-Local-Token header. A request carrying a different token must not even
// reach the caller lookup.
const std::string kToken = "0123456789abcdefghijklmn";
const std::string kManaged = product::kManagedConfigPath;
const std::string kPrefs = std::string(product::kDataDirectory) + "\\state\\prefs.json";

// Callers are user id strings, with a flag set only for the administrator, who is user "0".
const Caller kAnna{"1000", false};
const Caller kBoris{"1001", false};
const Caller kAdministrator{"0", true};

// Describes a shared file. A file owned by "0" counts as the administrator's, and plain false
// models a link standing in the file's place.
SharedFileFacts fileOf(const std::string &owner, bool plain = true) {
    return SharedFileFacts{owner, owner == "0", plain};
}

// The file to remove is named in the X-Vantrel-File header, relative to the data directory.
std::string removeRequest(const std::string &name) {
    return "POST /remove-file HTTP/1.1\r\nX-Vantrel-Local-Token: " + kToken + "\r\nX-Vantrel-File: " + name + "\r\n\r\n";
}

const std::string kConnect = withToken("POST /connect HTTP/1.1", kToken);
const std::string kDisconnect = withToken("POST /disconnect HTTP/1.1", kToken);
const std::string kStartAutomatic = withToken("POST /start-type/automatic HTTP/1.1", kToken);
const std::string kStartOnDemand = withToken("POST /start-type/demand HTTP/1.1", kToken);

std::string refusal(const char *message) {
    return std::string(R"({"ok":false,"message":")") + message + "\"}";
}

const std::string kRemoved = R"({"ok":true,"message":"file removed"})";
const std::string kConnected = R"({"ok":true,"exitCode":0,"message":"connect task accepted"})";
const std::string kDisconnected = R"({"ok":true,"exitCode":0,"message":"disconnect task accepted"})";
const std::string kStartTypeSet = R"({"ok":true,"exitCode":0,"message":"start type task accepted"})";

// tasks holds the names of actions run, removed holds the full paths deleted, log holds the lines
// written, and holder is the tunnel's claimed user afterwards.
struct Case {
    const char *name;
    std::optional<Caller> caller;
    std::function<void(FakeActions &, TunnelHolder &)> arrange;
    std::string request;
    int status;
    std::string body;
    std::vector<std::string> tasks;    // actions run
    std::vector<std::string> removed;  // files removed
    std::vector<std::string> log;
    std::optional<std::string> holder = std::nullopt;  // the tunnel's holder afterwards
};

// Anna's tunnel runs from her configuration, as the service brought it up.
void annasTunnel(FakeActions &actions, TunnelHolder &tunnel) {
    actions.state = "running";
    actions.files[kManaged] = fileOf("1000");
    // Records user 1000 as the holder of a running tunnel whose managed file that user owns.
    tunnel.take({"1000", "1000"});
}

// An unidentified caller is refused with 403 and a log line before anything runs. A connect needs
// the managed file to be the caller's own plain file or an administrator's, unless the caller is
// an administrator. A successful connect makes the caller the holder. Disconnect and start type
// are refused while another user's claim on a running tunnel still stands.
TEST(CallerRequestsTest, TheCallerDecides) {
    const auto none = [](FakeActions &, TunnelHolder &) {};
    const auto annasConfig = [](FakeActions &actions, TunnelHolder &) { actions.files[kManaged] = fileOf("1000"); };
    const std::vector<Case> cases{
        {"connect: a caller nobody can name",
         std::nullopt,
         annasConfig,
         kConnect,
         403,
         refusal("local caller not identified"),
         {},
         {},
         {"protected request denied: caller not identified"}},
        {"connect: her own configuration", kAnna, annasConfig, kConnect, 200, kConnected, {"Connect"}, {}, {}, "1000"},
        {"connect: a configuration an administrator wrote",
         kAnna,
         [](FakeActions &actions, TunnelHolder &) { actions.files[kManaged] = fileOf("0"); },
         kConnect,
         200,
         kConnected,
         {"Connect"},
         {},
         {},
         "1000"},
        {"connect: another user's configuration",
         kBoris,
         annasConfig,
         kConnect,
         403,
         refusal("configuration file not owned by the caller"),
         {},
         {},
         {"protected request denied: configuration file not the caller's"}},
        {"connect: a link in the configuration's place",
         kAnna,
         [](FakeActions &actions, TunnelHolder &) { actions.files[kManaged] = fileOf("1000", false); },
         kConnect,
         403,
         refusal("configuration file not owned by the caller"),
         {},
         {},
         {"protected request denied: configuration file not the caller's"}},
        {"connect: no configuration",
         kAnna,
         none,
         kConnect,
         403,
         refusal("configuration file not owned by the caller"),
         {},
         {},
         {"protected request denied: configuration file not the caller's"}},
        {"connect: an administrator, whatever is there", kAdministrator, none, kConnect, 200, kConnected, {"Connect"}, {}, {}, "0"},
        {"connect: replaces no tunnel of another user that was started from this configuration",
         kAnna,
         [](FakeActions &actions, TunnelHolder &tunnel) {
             // The administrator-written file alone would let user 1000 connect, but a running
             // tunnel held by user 1001 refuses it. The claim stays with 1001.
             actions.state = "running";
             actions.files[kManaged] = fileOf("0");
             tunnel.take({"1001", "0"});
         },
         kConnect,
         403,
         refusal("tunnel belongs to another user"),
         {},
         {},
         {"protected request denied: tunnel held by another user"},
         "1001"},
        {"connect: a failed task leaves the tunnel's holder",
         kAnna,
         [](FakeActions &actions, TunnelHolder &) {
             // Exit code 2 still runs the Connect task, but the answer is 409 and no holder is
             // recorded.
             actions.files[kManaged] = fileOf("1000");
             actions.exitCode = 2;
         },
         kConnect,
         409,
         R"({"ok":false,"exitCode":2,"message":"another VPN is active"})",
         {"Connect"},
         {},
         {},
         std::nullopt},
        {"disconnect: a caller nobody can name",
         std::nullopt,
         annasTunnel,
         kDisconnect,
         403,
         refusal("local caller not identified"),
         {},
         {},
         {"protected request denied: caller not identified"},
         "1000"},
        {"disconnect: another user's tunnel",
         kBoris,
         annasTunnel,
         kDisconnect,
         403,
         refusal("tunnel belongs to another user"),
         {},
         {},
         {"protected request denied: tunnel held by another user"},
         "1000"},
        {"disconnect: her own tunnel", kAnna, annasTunnel, kDisconnect, 200, kDisconnected, {"Disconnect"}, {}, {}, std::nullopt},
        {"disconnect: an administrator",
         kAdministrator,
         annasTunnel,
         kDisconnect,
         200,
         kDisconnected,
         {"Disconnect"},
         {},
         {},
         std::nullopt},
        {"disconnect: its holder signed out, its configuration is gone",
         kBoris,
         [](FakeActions &actions, TunnelHolder &tunnel) {
             // With the holder's file gone, the claim no longer binds, so user 1001 may disconnect
             // and the claim is cleared.
             annasTunnel(actions, tunnel);
             actions.files.erase(kManaged);
         },
         kDisconnect,
         200,
         kDisconnected,
         {"Disconnect"},
         {},
         {},
         std::nullopt},
        {"disconnect: its configuration was replaced by another user's",
         kBoris,
         [](FakeActions &actions, TunnelHolder &tunnel) {
             // The managed file now belongs to the caller, user 1001, so user 1000's claim gives
             // way.
             annasTunnel(actions, tunnel);
             actions.files[kManaged] = fileOf("1001");
         },
         kDisconnect,
         200,
         kDisconnected,
         {"Disconnect"},
         {},
         {},
         std::nullopt},
        {"disconnect: a stopped tunnel is nobody's",
         kBoris,
         [](FakeActions &actions, TunnelHolder &tunnel) {
             // A stopped tunnel's claim counts for nothing, and disconnecting clears it.
             annasTunnel(actions, tunnel);
             actions.state = "stopped";
         },
         kDisconnect,
         200,
         kDisconnected,
         {"Disconnect"},
         {},
         {},
         std::nullopt},
        {"disconnect: after a restart the configuration names the holder",
         kBoris,
         [](FakeActions &actions, TunnelHolder &) {
             // With no claim recorded, as after a restart, the owner of the managed file is
             // treated as the holder, so user 1001 is refused. The claim stays empty.
             actions.state = "running";
             actions.files[kManaged] = fileOf("1000");
         },
         kDisconnect,
         403,
         refusal("tunnel belongs to another user"),
         {},
         {},
         {"protected request denied: tunnel held by another user"}},
        {"disconnect: after a restart, with no configuration left",
         kBoris,
         [](FakeActions &actions, TunnelHolder &) { actions.state = "running"; },
         kDisconnect,
         200,
         kDisconnected,
         {"Disconnect"},
         {},
         {}},
        {"start type: another user's tunnel",
         kBoris,
         annasTunnel,
         kStartAutomatic,
         403,
         refusal("tunnel belongs to another user"),
         {},
         {},
         {"protected request denied: tunnel held by another user"},
         "1000"},
        {"start type: her own tunnel stays hers",
         kAnna,
         annasTunnel,
         kStartOnDemand,
         200,
         kStartTypeSet,
         {"StartOnDemand"},
         {},
         {},
         "1000"},
        {"start type: while no tunnel runs", kBoris, none, kStartAutomatic, 200, kStartTypeSet, {"StartAutomatic"}, {}, {}},
        {"remove: another user's file while no tunnel runs",
         kBoris,
         [](FakeActions &actions, TunnelHolder &) {
             // "missing" means no tunnel runs, so another user's file may go. Such a removal is
             // logged with its full path.
             actions.state = "missing";
             actions.files[kPrefs] = fileOf("1000");
         },
         removeRequest("state\\prefs.json"),
         200,
         kRemoved,
         {},
         {kPrefs},
         {"removed file of another user path=" + kPrefs}},
        {"remove: a file of the tunnel's holder",
         kBoris,
         annasTunnel,
         removeRequest("CorlixDev1.conf"),
         403,
         refusal("tunnel belongs to another user"),
         {},
         {},
         {"protected request denied: tunnel held by another user"},
         "1000"},
        {"remove: her own file, whoever holds the tunnel",
         kBoris,
         [](FakeActions &actions, TunnelHolder &tunnel) {
             // The prefs file is the caller's own, so it may go even while user 1000 holds the
             // tunnel. The claim is untouched.
             annasTunnel(actions, tunnel);
             actions.files[kPrefs] = fileOf("1001");
         },
         removeRequest("state\\prefs.json"),
         200,
         kRemoved,
         {},
         {kPrefs},
         {},
         "1000"},
        {"remove: nothing there", kBoris, none, removeRequest("server-cache\\nl-ams-1.base.conf"), 200, kRemoved, {}, {}, {}},
        {"remove: a name outside the list", kBoris, none, removeRequest("service_token"), 400, refusal("file not removable"), {}, {}, {}},
        {"remove: no name", kBoris, none, withToken("POST /remove-file HTTP/1.1", kToken), 400, refusal("file not removable"), {}, {}, {}},
        {"remove: the file system refuses",
         kBoris,
         [](FakeActions &actions, TunnelHolder &) {
             // A failing removal answers 500, records nothing as removed and logs nothing.
             actions.files[kPrefs] = fileOf("1001");
             actions.removalFails = true;
         },
         removeRequest("state\\prefs.json"),
         500,
         refusal("file removal failed"),
         {},
         {},
         {}},
        {"remove: a caller nobody can name",
         std::nullopt,
         none,
         removeRequest("state\\prefs.json"),
         403,
         refusal("local caller not identified"),
         {},
         {},
         {"protected request denied: caller not identified"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeActions actions;
        TunnelHolder tunnel;
        c.arrange(actions, tunnel);
        int lookups = 0;
        // Counts lookups, because every case must identify the caller exactly once: refused,
        // malformed and successful requests alike.
        RequestOrigin origin{[&] {
                                 ++lookups;
                                 return c.caller;
                             },
                             tunnel};
        const Reply reply = answerRequest(c.request, actions, origin);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        std::vector<std::string> tasks;
        for (const auto &[action, timeoutMs] : actions.tasks) tasks.push_back(action);
        EXPECT_EQ(tasks, c.tasks);
        EXPECT_EQ(actions.removed, c.removed);
        EXPECT_EQ(actions.logLines, c.log);
        EXPECT_EQ(lookups, 1);
        // The holder is read back through claim(), which is empty when no user holds the tunnel.
        EXPECT_EQ(tunnel.claim() ? std::optional(tunnel.claim()->user) : std::nullopt, c.holder);
    }
}

// A ping, a status read, a connect with the wrong method and a connect with the wrong token all
// finish without identifying the caller. The method and token are therefore judged before the
// caller lookup.
TEST(CallerRequestsTest, OnlyRequestsThatChangeSomethingAskWhoCalls) {
    for (const std::string &request : {std::string("GET /ping HTTP/1.1\r\n\r\n"), withToken("GET /status HTTP/1.1", kToken),
                                       std::string("GET /connect HTTP/1.1\r\n\r\n"), withToken("POST /connect HTTP/1.1", "wrong")}) {
        SCOPED_TRACE(request);
        FakeActions actions;
        TunnelHolder tunnel;
        bool asked = false;
        RequestOrigin origin{[&] {
                                 asked = true;
                                 return std::optional(kAnna);
                             },
                             tunnel};
        answerRequest(request, actions, origin);
        EXPECT_FALSE(asked);
    }
}

// A fixed set of names, plus server-cache\<name>.base.conf, map to paths under the data directory.
// In the shown cases, cache names of lowercase letters, digits, hyphens and underscores pass. An
// empty name, uppercase letters, "..", a slash or a missing ".base" are refused. Matching is
// case-sensitive, so "corlixdev1.conf" is refused too.
TEST(CallerRequestsTest, RemovableFilesAreTheSharedOnesByName) {
    const std::string data = product::kDataDirectory;
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"CorlixDev1.conf", data + "\\CorlixDev1.conf"},
        {"CorlixDev1.base.conf", data + "\\CorlixDev1.base.conf"},
        {"server-cache\\nl-ams-1.base.conf", data + "\\server-cache\\nl-ams-1.base.conf"},
        {"server-cache\\_.base.conf", data + "\\server-cache\\_.base.conf"},
        {"state\\prefs.json", data + "\\state\\prefs.json"},
        {"state\\device_id.txt", data + "\\state\\device_id.txt"},
        {"state\\pending_billing_order.json", data + "\\state\\pending_billing_order.json"},
        {"server-cache\\.base.conf", std::nullopt},
        {"server-cache\\NL.base.conf", std::nullopt},
        {"server-cache\\..\\service_token.base.conf", std::nullopt},
        {"server-cache\\a/b.base.conf", std::nullopt},
        {"server-cache\\nl.conf", std::nullopt},
        {"service_token", std::nullopt},
        {"backend.log", std::nullopt},
        {"state\\session.json", std::nullopt},
        {"corlixdev1.conf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[name, path] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(removableSharedFile(name), path);
    }
}

}  // namespace
}  // namespace vantrel::service
