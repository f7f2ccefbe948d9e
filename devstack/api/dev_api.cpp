/*
 * Routes development API requests: handle answers /healthz directly, matches the rest against a
 * fixed table by path and method, decodes the JSON body, then runs the route's handler inside one
 * state-store transaction. For bearer routes the token is checked within that same transaction, so
 * the user id is resolved against the state the handler then reads and writes. The download route
 * serves published installer files as raw bytes with the installer's pacing.
 */
#include "dev_api.h"

#include "accounts.h"
#include "billing.h"
#include "catalog.h"
#include "config_issuer.h"
#include "devices.h"
#include "reports.h"
#include "tariffs.h"
#include "updates.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

namespace vantrel::devstack {
namespace {

// A missing query key reads as an empty string.
std::string queryValue(const ApiRequest &request, const char *key) {
    const auto it = request.query.find(key);
    return it == request.query.end() ? std::string() : it->second;
}

Reply download(ApiCall &call) {
    // The name must start with a letter, digit, underscore or hyphen and contain only those and
    // dots, so it holds no slash and cannot start with a dot: "../x" and ".hidden" are refused.
    static const std::regex safeName(R"(^[A-Za-z0-9_-][A-Za-z0-9._-]*$)");
    // Every failure answers the same 404, whether the name is malformed, unpublished or
    // unreadable.
    if (!std::regex_match(call.pathTail, safeName)) return errorReply(404, "Not Found");
    const auto installer = publishedInstaller(call.state, call.context, call.pathTail);
    if (!installer) return errorReply(404, "Not Found");
    std::ifstream in(installer->path, std::ios::binary);
    if (!in) return errorReply(404, "Not Found");
    std::stringstream bytes;
    // The whole file is read into memory before the reply is built.
    bytes << in.rdbuf();
    Reply reply;
    reply.rawBody = bytes.str();
    reply.contentType = "application/octet-stream";
    reply.pacing = installer->pacing;
    return reply;
}

Accounts accounts(ApiCall &call) {
    return Accounts(call.state, call.context);
}

// Paths are matched in table order; a prefix route passes what follows as pathTail, so
// "/downloads/app.bin" gives "app.bin".
const std::vector<ApiRoute> kRoutes = {
    {"POST", "/api/v1/auth/register", false, Access::Public, [](ApiCall &c) { return accounts(c).registerUser(c.body); }},
    {"POST", "/api/v1/auth/login", false, Access::Public, [](ApiCall &c) { return accounts(c).login(c.body); }},
    {"POST", "/api/v1/auth/challenge/start", false, Access::Public,
     [](ApiCall &c) { return accounts(c).startChallenge(c.body, c.request.remoteAddress); }},
    {"POST", "/api/v1/auth/challenge/verify", false, Access::Public,
     [](ApiCall &c) { return accounts(c).verifyChallenge(c.body, c.request.remoteAddress); }},
    {"POST", "/api/v1/auth/phone/start", false, Access::Bearer, [](ApiCall &c) { return accounts(c).startPhone(c.userId, c.body); }},
    {"POST", "/api/v1/auth/phone/verify", false, Access::Bearer, [](ApiCall &c) { return accounts(c).verifyPhone(c.userId, c.body); }},
    {"GET", "/api/v1/auth/phone/status", false, Access::Bearer, [](ApiCall &c) { return accounts(c).phoneStatus(c.userId); }},
    {"GET", "/api/v1/auth/email/status", false, Access::Bearer, [](ApiCall &c) { return accounts(c).emailStatus(c.userId); }},
    {"GET", "/api/v1/catalog/servers", false, Access::Public,
     [](ApiCall &c) { return okReply(serverCatalog(*c.context.layout, trimmed(queryValue(c.request, "channel")), c.context.now())); }},
    {"POST", "/api/v1/client/bootstrap", false, Access::Bearer,
     [](ApiCall &c) { return Devices(c.state, c.context).bootstrap(c.userId, c.body); }},
    {"POST", "/api/v1/client/config", false, Access::Bearer,
     [](ApiCall &c) { return ConfigIssuer(c.state, c.context).issue(c.userId, c.body); }},
    {"POST", "/api/v1/client/route-events", false, Access::Bearer,
     [](ApiCall &c) { return recordRouteEvent(c.context, c.user(), c.body); }},
    {"GET", "/api/v1/updates/manifest", false, Access::Public,
     [](ApiCall &c) { return updateManifest(c.state, c.context, c.request.query); }},
    {"POST", "/api/v1/support/reports", false, Access::Bearer, [](ApiCall &c) { return recordSupportReport(c.context, c.user(), c.body); }},
    {"GET", "/api/v1/catalog/tariffs", false, Access::Public, [](ApiCall &) { return tariffCatalog(); }},
    {"POST", "/api/v1/subscription/quote", false, Access::Public, [](ApiCall &c) { return quoteTariff(c.body); }},
    {"GET", "/api/v1/subscription/me", false, Access::Bearer, [](ApiCall &c) { return subscriptionProfile(c.user(), c.context.now()); }},
    {"GET", "/api/v1/billing/orders/", true, Access::Bearer,
     [](ApiCall &c) { return Billing(c.state, c.context).orderForUser(c.userId, c.pathTail); }},
    {"GET", "/downloads/", true, Access::Public, download},
};

bool matches(const ApiRoute &route, const std::string &path, std::string &tail) {
    // A prefix route needs at least one character after the prefix: "/downloads/" alone does not
    // match.
    if (!route.prefix) return path == route.path;
    const std::string prefix = route.path;
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    tail = path.substr(prefix.size());
    return true;
}

// True when no array or object in the text lies more than `limit` deep; counted in one
// pass without recursion, strings skipped.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Brackets inside strings are ignored, and a backslash in a string escapes the next character
    // so \" does not end it. Example: "[[1]]" with limit 1 fails at the second '['. Unbalanced
    // text is left to the parser.
    for (const char c : text) {
        if (escaped) {
            escaped = false;
        } else if (inString) {
            escaped = c == '\\';
            inString = c != '"';
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// POST bodies are JSON objects; GET requests have none. Deep nesting is refused first:
// copying or destroying a parsed document recurses once per level.
bool decodeBody(const ApiRequest &request, Json &body, Reply &refusal) {
    body = Json::object();
    // Non-POST bodies are ignored, and an empty or whitespace-only POST body reads as an empty
    // object.
    if (request.method != "POST" || request.body.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    if (!nestingWithin(request.body, kMaxJsonDepth)) {
        refusal = errorReply(400, "JSON body nested too deeply");
        return false;
    }
    // Parsing without exceptions yields a discarded value on invalid text instead of throwing.
    body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded())
        refusal = errorReply(400, "invalid JSON body");
    else if (!body.is_object())
        refusal = errorReply(400, "JSON body must be an object");
    else
        return true;
    return false;
}

}  // namespace

const std::vector<ApiRoute> &apiRoutes() {
    return kRoutes;
}

Reply DevApi::handle(const ApiRequest &request) {
    // The health check bypasses the route table and the state store.
    if (request.path == "/healthz") {
        if (request.method != "GET") return errorReply(405, "Method Not Allowed");
        return okReply(
            Json{{"ok", true}, {"service", "vantrel-devapi"}, {"instance", _context.instance}, {"time", isoUtc(_context.now())}});
    }
    const ApiRoute *route = nullptr;
    bool pathKnown = false;
    std::string tail;
    // A path that matches a route but none with this method gives 405 rather than 404.
    for (const auto &candidate : kRoutes) {
        if (!matches(candidate, request.path, tail)) continue;
        pathKnown = true;
        if (request.method == candidate.method) {
            route = &candidate;
            break;
        }
    }
    if (!route) return pathKnown ? errorReply(405, "Method Not Allowed") : errorReply(404, "Not Found");

    Json body;
    Reply refusal;
    // The body is decoded before the transaction, so a malformed body is refused without entering
    // the state store.
    if (!decodeBody(request, body, refusal)) return refusal;
    return _store.transactFor<Reply>([&](Json &state) {
        ApiCall call{state, _context, request, body, {}, tail};
        // Public routes leave userId empty.
        if (route->access == Access::Bearer) {
            Reply denied;
            const auto userId = Accounts(state, _context).authenticate(request.authorization, denied);
            // On failure authenticate's own refusal is returned and the handler does not run.
            if (!userId) return denied;
            call.userId = *userId;
        }
        return route->handle(call);
    });
}

}  // namespace vantrel::devstack
