/*
 * Turns one received request head into the bytes of a complete HTTP/1.1 reply. The request line is
 * parsed and lower-cased. The requests that depend on their caller are tried first, then the fixed
 * route table, and each protected request passes the token check before its answer is built. Every
 * reply is a JSON body built here, with task exit codes mapped through an outcome table.
 * replyToReceived is the entry point. It turns an empty input or any exception into no reply at
 * all, which the listener answers by closing the connection.
 */
#include "service/protocol/local_protocol.h"

#include "service/protocol/caller_requests.h"
#include "service/protocol/service_log.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vantrel::service {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The six ASCII whitespace characters, tested directly so the result never depends on the C
// locale.
bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Only A to Z are changed, so bytes of 0x80 and above pass through untouched, whatever the
// signedness of char.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

Reply jsonReply(int status, const char *reason, std::string body) {
    return Reply{status, reason, std::move(body)};
}

Reply badRequest() {
    return failureReply(400, "Bad Request", "bad request");
}
Reply notFound() {
    return failureReply(404, "Not Found", "not found");
}

Reply pingReply(ServiceActions &) {
    return jsonReply(200, "OK", "{\"ok\":true,\"service\":\"VantrelService\",\"authRequired\":true}");
}

Reply statusOf(ServiceActions &actions) {
    return statusReply(actions.tunnelState());
}

// Counters that cannot be read while the tunnel service runs are not "no tunnel".
Reply healthOf(ServiceActions &actions) {
    TunnelHealthReport report = actions.tunnelHealth();
    if (report.verdict == TunnelVerdict::NoTunnel && actions.tunnelState() == "running") report.verdict = TunnelVerdict::Unknown;
    return healthReply(report);
}

Reply connectNeedsPost(ServiceActions &) {
    return failureReply(405, "Method Not Allowed", "connect requires POST");
}
Reply disconnectNeedsPost(ServiceActions &) {
    return failureReply(405, "Method Not Allowed", "disconnect requires POST");
}
Reply removeFileNeedsPost(ServiceActions &) {
    return failureReply(405, "Method Not Allowed", "remove-file requires POST");
}

Reply startTypeNeedsPost(ServiceActions &) {
    return failureReply(405, "Method Not Allowed", "start type requires POST");
}

// Open routes answer without a token. Token routes run tokenFailure first, and its refusal
// replaces their answer.
enum class Guard { Open, Token };

// The method and path are compared with the lower-cased RequestLine, so both must be written in
// lower case here. The empty-method rows only see methods the caller routes did not take, which
// gives, for example, GET /connect a 405.
struct Route {
    std::string_view method;  // empty: any method
    std::string_view path;
    Guard guard;
    Reply (*answer)(ServiceActions &);
};

// Tried in order, after the requests that depend on their caller (caller_requests.h); the
// first route whose method and path match answers. A method refused with 405 is refused
// before any token check.
constexpr std::array kRoutes{
    Route{"get", "/ping", Guard::Open, pingReply},
    Route{"get", "/status", Guard::Token, statusOf},
    Route{"get", "/health", Guard::Token, healthOf},
    Route{"", "/connect", Guard::Open, connectNeedsPost},
    Route{"", "/disconnect", Guard::Open, disconnectNeedsPost},
    Route{"", "/remove-file", Guard::Open, removeFileNeedsPost},
    Route{"", kStartAutomaticPath, Guard::Open, startTypeNeedsPost},
    Route{"", kStartOnDemandPath, Guard::Open, startTypeNeedsPost},
};

// The token failure that replaces a protected request's reply, if any. Only the outcome is
// logged, never a presented or stored token.
std::optional<Reply> tokenFailure(std::string_view request, ServiceActions &actions) {
    // A stored token that is empty counts as missing, so an absent or empty presented header can
    // never match it. The 503 is therefore chosen before any comparison is made.
    const auto token = actions.serviceToken();
    if (!token || token->empty()) {
        actions.logRefusal(kLogTokenMissing);
        return failureReply(503, "Service Unavailable", "local service token missing; reinstall Vantrel");
    }
    const auto presented = headerValue(request, kTokenHeaderName);
    // A missing header compares as the empty string, which always differs from the non-empty
    // stored token and so yields 401.
    if (!tokensEqual(presented.value_or(std::string()), *token)) {
        actions.logRefusal(kLogTokenMismatch);
        return failureReply(401, "Unauthorized", "unauthorized local request");
    }
    return std::nullopt;
}

// taskReply takes the first row whose action matches and whose exitCode is either equal or none. A
// row with a specific code must therefore come before the catch-all row of its action. For
// example, Connect with exit 2 gives 409, and exit 1 gives 500.
struct TaskOutcome {
    TaskAction action;
    std::optional<int> exitCode;  // none: any other
    int status;
    const char *reason;
    bool ok;
    const char *message;
};

constexpr std::array kTaskOutcomes{
    TaskOutcome{TaskAction::Connect, 0, 200, "OK", true, "connect task accepted"},
    TaskOutcome{TaskAction::Connect, 2, 409, "Conflict", false, "another VPN is active"},
    TaskOutcome{TaskAction::Connect, std::nullopt, 500, "Internal Server Error", false, "connect task failed"},
    TaskOutcome{TaskAction::Disconnect, 0, 200, "OK", true, "disconnect task accepted"},
    TaskOutcome{TaskAction::Disconnect, std::nullopt, 500, "Internal Server Error", false, "disconnect task failed"},
    // The tunnel service's start type.
    TaskOutcome{TaskAction::StartAutomatic, 0, 200, "OK", true, "start type task accepted"},
    TaskOutcome{TaskAction::StartAutomatic, std::nullopt, 500, "Internal Server Error", false, "start type task failed"},
    TaskOutcome{TaskAction::StartOnDemand, 0, 200, "OK", true, "start type task accepted"},
    TaskOutcome{TaskAction::StartOnDemand, std::nullopt, 500, "Internal Server Error", false, "start type task failed"},
};

}  // namespace

// "GET /Status?x=1 HTTP/1.1" becomes {"get", "/status"}. A line with fewer than two blanks, or one
// ending right after the first blank, gives no RequestLine. Anything after the second blank is
// ignored.
std::optional<RequestLine> parseRequestLine(std::string_view request) {
    const auto end = request.find(kLineEnd);
    const std::string_view line = end == std::string_view::npos ? request : request.substr(0, end);
    const auto firstBlank = line.find(' ');
    if (firstBlank == std::string_view::npos || firstBlank + 1 == line.size()) return std::nullopt;
    const auto secondBlank = line.find(' ', firstBlank + 1);
    if (secondBlank == std::string_view::npos) return std::nullopt;

    // The query string is cut after lower-casing, so paths are compared without case and without
    // query.
    std::string target = asciiLower(line.substr(firstBlank + 1, secondBlank - firstBlank - 1));
    if (const auto query = target.find('?'); query != std::string::npos) target.resize(query);
    return RequestLine{asciiLower(line.substr(0, firstBlank)), std::move(target)};
}

// A full buffer counts as complete, so a head that never ends is answered on what arrived once
// kRequestBufferBytes are in. The listener sizes each receive so this limit is never passed.
bool requestHeadComplete(std::string_view received) {
    return received.size() >= static_cast<std::size_t>(kRequestBufferBytes) || received.find(kHeadEnd) != std::string_view::npos;
}

// The header lines between the request line and the first empty line are scanned in order. Lines
// without a colon are skipped, and the first name match wins among duplicates. Names are trimmed
// and lower-cased before comparison, so lowerName must already be lower case. Without a blank line
// the scan stops at the end of the text: once start reaches request.size(), the empty remainder
// ends the loop.
std::optional<std::string> headerValue(std::string_view request, std::string_view lowerName) {
    auto start = request.find(kLineEnd);
    if (start == std::string_view::npos) return std::nullopt;
    start += kLineEnd.size();
    while (start <= request.size()) {
        const auto end = std::min(request.find(kLineEnd, start), request.size());
        const std::string_view line = request.substr(start, end - start);
        if (line.empty()) return std::nullopt;
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            if (asciiLower(trimWhitespace(line.substr(0, colon))) == lowerName) {
                return trimWhitespace(line.substr(colon + 1));
            }
        }
        start = end + kLineEnd.size();
    }
    return std::nullopt;
}

// Text that is empty or all whitespace gives an empty string, because first is then not before
// last.
std::string trimWhitespace(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), isWhitespace);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isWhitespace).base();
    return first < last ? std::string(first, last) : std::string();
}

// Every byte position up to the longer length is visited, with no early return, so the running
// time does not depend on where the first difference lies. Shorter inputs are padded with zero
// bytes, and a length mismatch sets the difference on its own. For example, "ab" against "abc"
// starts at 1 and is never equal.
bool tokensEqual(std::string_view presented, std::string_view expected) {
    const std::size_t length = std::max(presented.size(), expected.size());
    unsigned difference = presented.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(i < presented.size() ? presented[i] : 0);
        const auto b = static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

// At most one leading UTF-8 byte order mark is removed before trimming. A file that is empty or
// only whitespace yields no token.
std::optional<std::string> serviceTokenFromFile(std::string_view content) {
    if (content.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) content.remove_prefix(kUtf8ByteOrderMark.size());
    std::string token = trimWhitespace(content);
    if (token.empty()) return std::nullopt;
    return token;
}

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out;
}

Reply failureReply(int status, const char *reason, std::string_view message) {
    return jsonReply(status, reason, "{\"ok\":false,\"message\":\"" + jsonEscape(message) + "\"}");
}

// Content-Length counts the bytes of the body. "Connection: close" matches the listener, which
// shuts down sending after every reply.
std::string replyBytes(const Reply &reply) {
    std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    bytes += "Content-Type: application/json; charset=utf-8\r\n";
    bytes += "Cache-Control: no-store\r\n";
    bytes += "Connection: close\r\n";
    bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
    bytes += reply.body;
    return bytes;
}

const char *taskActionName(TaskAction action) {
    switch (action) {
    case TaskAction::Connect:
        return "Connect";
    case TaskAction::Disconnect:
        return "Disconnect";
    case TaskAction::StartAutomatic:
        return "StartAutomatic";
    case TaskAction::StartOnDemand:
        return "StartOnDemand";
    }
    // Reached only for a value outside the four enumerators.
    return "Disconnect";
}

Reply taskReply(TaskAction action, int exitCode) {
    // Each action has a catch-all row in kTaskOutcomes, so for the four enumerators the
    // dereference below always finds a row. The exit code is reported in the body whatever row
    // matched.
    const auto outcome = std::find_if(kTaskOutcomes.begin(), kTaskOutcomes.end(),
                                      [&](const TaskOutcome &o) { return o.action == action && (!o.exitCode || *o.exitCode == exitCode); });
    return jsonReply(outcome->status, outcome->reason,
                     std::string("{\"ok\":") + (outcome->ok ? "true" : "false") + ",\"exitCode\":" + std::to_string(exitCode) +
                         ",\"message\":\"" + jsonEscape(outcome->message) + "\"}");
}

Reply statusReply(std::string_view tunnelState) {
    return jsonReply(200, "OK",
                     std::string("{\"ok\":true,\"service\":\"VantrelService\",\"tunnelService\":\"") + jsonEscape(kTunnelServiceName) +
                         "\",\"tunnelState\":\"" + jsonEscape(tunnelState) + "\"}");
}

Reply healthReply(const TunnelHealthReport &report) {
    const auto number = [](std::uint64_t value) { return std::to_string(value); };
    std::string body = std::string("{\"ok\":true,\"verdict\":\"") + tunnelVerdictName(report.verdict) + "\"";
    // A missing handshake age is written as JSON null rather than as a number.
    body += ",\"handshakeAgeSeconds\":" + (report.handshakeAgeSeconds ? std::to_string(*report.handshakeAgeSeconds) : "null");
    body += ",\"rxStalledSeconds\":" + std::to_string(report.rxStalledSeconds);
    body += ",\"rxBytes\":" + number(report.rxBytes) + ",\"txBytes\":" + number(report.txBytes);
    body += ",\"networkChanges\":" + number(report.networkChanges) + "}";
    return jsonReply(200, "OK", std::move(body));
}

// Routing runs in a fixed order. A malformed request line gets 400, a caller route always gets the
// token check, and then the table is tried. A path in neither gets 404 without any token check.
Reply answerRequest(std::string_view request, ServiceActions &actions, RequestOrigin &origin) {
    const auto line = parseRequestLine(request);
    if (!line) return badRequest();
    if (const CallerRoute *route = findCallerRoute(*line)) {
        if (auto refused = tokenFailure(request, actions)) return *refused;
        return answerForCaller(*route, request, actions, origin);
    }
    for (const Route &route : kRoutes) {
        if (route.path != line->path || (!route.method.empty() && route.method != line->method)) continue;
        if (route.guard == Guard::Token) {
            if (auto refused = tokenFailure(request, actions)) return *refused;
        }
        return route.answer(actions);
    }
    return notFound();
}

std::optional<std::string> replyToReceived(std::string_view received, ServiceActions &actions, RequestOrigin &origin) {
    // No bytes at all means nothing to answer. The listener then closes the connection without a
    // reply, as it does when any exception escapes answering.
    if (received.empty()) return std::nullopt;
    try {
        return replyBytes(answerRequest(received, actions, origin));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vantrel::service
