#pragma once
// The request side of the development API, free of any HTTP library: one table maps
// method and path to a handler, says which paths need a bearer token, and runs every
// handler inside a state transaction.

#include "reply.h"
#include "service_context.h"
#include "state_store.h"

#include <map>
#include <string>
#include <vector>

namespace vantrel::devstack {

struct ApiRequest {
    std::string method;  // "GET" or "POST"
    std::string path;    // percent-decoded, without the query
    std::map<std::string, std::string> query;
    std::string authorization;
    std::string body;           // decoded, at most the front end's limit
    std::string remoteAddress;  // the client's IP address
};

// Bodies nested deeper than this are refused before they are parsed.
inline constexpr int kMaxJsonDepth = 32;

enum class Access { Public, Bearer };

// What a handler works with: the locked state, the request, its decoded body and, for
// bearer routes, the signed-in user.
struct ApiCall {
    Json &state;
    const ServiceContext &context;
    const ApiRequest &request;
    const Json &body;
    std::string userId;
    std::string pathTail;  // the rest of the path after a prefix route
    Json &user() const { return state["users"][userId]; }
};

struct ApiRoute {
    const char *method;
    const char *path;
    bool prefix;  // path is a prefix; the rest goes to ApiCall::pathTail
    Access access;
    Reply (*handle)(ApiCall &call);
};

const std::vector<ApiRoute> &apiRoutes();

class DevApi {
public:
    DevApi(StateStore &store, const ServiceContext &context) : _store(store), _context(context) {}
    Reply handle(const ApiRequest &request);

private:
    StateStore &_store;
    const ServiceContext &_context;
};

}  // namespace vantrel::devstack
