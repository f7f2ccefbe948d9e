#pragma once
// The loopback control protocol of VantrelService, shared by its Windows and Linux hosts:
// one request per connection, its head read up to the empty line (at most 4096 bytes),
// answered with a fixed set of JSON replies. Plain C++ (no Qt, no sockets) so both hosts
// and the unit tests use it.
//
// Beside /ping, /status, /connect and /disconnect the service answers GET /health (token
// required, like /status): how the managed tunnel is doing, from WireGuard's counters as
// the service's watch reads them (tunnel_health.h judges them, tunnel_watch.h reads them):
//   200 {"ok":true,"verdict":"healthy","handshakeAgeSeconds":12,"rxStalledSeconds":0,
//        "rxBytes":1234,"txBytes":5678,"networkChanges":0}
// keys in this order, without blanks. verdict: "healthy", "suspect", "dead", "no_tunnel"
// (no tunnel runs) or "unknown" (the tunnel service runs, its counters cannot be read).
// handshakeAgeSeconds: seconds since the newest handshake, null before the first one (and
// without a tunnel); a handshake in the future is 0 s old. rxStalledSeconds: how long sent
// bytes have gone without any received bytes, 0 while the tunnel answers. rxBytes,
// txBytes: the peers' counters. networkChanges: the changes of the default route or of the
// machine's addresses the service has seen since it started (the tunnel's own not
// counted), so a client notices one it missed between two requests. Other methods get 404.

#include "platform/host/local_token.h"
#include "platform/product_constants.h"
#include "service/protocol/caller_access.h"
#include "service/protocol/tunnel_health.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::service {

inline constexpr char kListenAddress[] = "127.0.0.1";
inline constexpr unsigned short kListenPort = 48737;
// A request is judged on at most this many bytes: its head up to the empty line, cut here.
inline constexpr int kRequestBufferBytes = 4096;
// How long after its acceptance a connection's request head may take to arrive. A real
// client writes its whole request right after connecting over loopback; a silent one is
// closed without a reply, a partial one is judged on what came.
inline constexpr int kRequestWaitMs = 1000;
inline constexpr std::size_t kMaxTokenFileBytes = host::kMaxTokenFileBytes;
inline constexpr int kTaskTimeoutMs = 120000;

inline constexpr auto &kServiceTokenPath = product::kServiceTokenPath;
inline constexpr auto &kTunnelServiceName = product::kTunnelServiceName;
inline constexpr char kTokenHeaderName[] = "x-vantrel-local-token";

// Method and path of a parsable request line, lower-cased, the path without its query.
struct RequestLine {
    std::string method;
    std::string path;
};

std::optional<RequestLine> parseRequestLine(std::string_view request);

// True once the bytes hold the empty line that ends a request head, or the most a request
// is judged on.
bool requestHeadComplete(std::string_view received);

// Value of the first header whose name matches `lowerName` (names compared without case,
// name and value trimmed); none when absent or when the request has no header section.
std::optional<std::string> headerValue(std::string_view request, std::string_view lowerName);

std::string trimWhitespace(std::string_view text);

// True when both texts are equal. Runs over the whole of the longer text and accumulates
// differences, so its duration does not tell where a presented token first goes wrong.
bool tokensEqual(std::string_view presented, std::string_view expected);

// The token in a token file's content: without a leading UTF-8 byte-order mark (what
// Windows PowerShell 5.1 writes), trimmed; none when nothing is left.
std::optional<std::string> serviceTokenFromFile(std::string_view content);

std::string jsonEscape(std::string_view text);

struct Reply {
    int status = 200;
    std::string reason;
    std::string body;
};

// Status line, the four fixed headers and the body, byte for byte.
std::string replyBytes(const Reply &reply);

// {"ok":false,"message":...} with the status.
Reply failureReply(int status, const char *reason, std::string_view message);

// The tunnel service's start type: automatic keeps the tunnel across a restart of the
// machine, demand leaves it off until a connect.
inline constexpr char kStartAutomaticPath[] = "/start-type/automatic";
inline constexpr char kStartOnDemandPath[] = "/start-type/demand";

enum class TaskAction { Connect, Disconnect, StartAutomatic, StartOnDemand };
const char *taskActionName(TaskAction action);
Reply taskReply(TaskAction action, int exitCode);
Reply statusReply(std::string_view tunnelState);
Reply healthReply(const TunnelHealthReport &report);

// What a host does for the protocol: read the token file, query the tunnel service, judge
// the tunnel from a fresh reading of its counters, run the task script and write a service
// log line.
class ServiceActions {
public:
    virtual ~ServiceActions() = default;
    virtual std::optional<std::string> serviceToken() = 0;
    virtual std::string tunnelState() = 0;
    virtual TunnelHealthReport tunnelHealth() = 0;
    virtual int runTask(const std::string &action, int timeoutMs) = 0;
    virtual void log(const std::string &message) = 0;
    // The entry at `windowsPath` (Windows path text) as it is, links not followed; none when
    // nothing is there.
    virtual std::optional<SharedFileFacts> sharedFile(const std::string &windowsPath) = 0;
    // Removes the entry at `windowsPath`: a link itself, never what it points to, and never a
    // directory. True when nothing is there afterwards.
    virtual bool removeSharedFile(const std::string &windowsPath) = 0;
    // A protected request refused. Anyone may send those: the listener loop collapses them
    // (refusal_log.h), other callers get one line each.
    virtual void logRefusal(const std::string &message) { log(message); }
};

// Where a request came from: the user behind its connection, looked up only for a request
// that needs it (none when the host cannot tell), and what the service remembers of the tunnel.
struct RequestOrigin {
    std::function<std::optional<Caller>()> caller;
    TunnelHolder &tunnel;
};

// The reply to the bytes of one request.
Reply answerRequest(std::string_view request, ServiceActions &actions, RequestOrigin &origin);

// What to send back for the bytes received on one connection: nothing when nothing came or
// answering failed. Whatever goes wrong with one request ends that connection, never the
// listener.
std::optional<std::string> replyToReceived(std::string_view received, ServiceActions &actions, RequestOrigin &origin);

}  // namespace vantrel::service
