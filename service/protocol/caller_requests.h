#pragma once
// The requests whose answer depends on who asks (caller_access.h): POST /connect,
// POST /disconnect, POST /remove-file and the start type changes (POST
// /start-type/automatic, POST /start-type/demand), which are refused like a disconnect
// while another user's tunnel runs. Each has passed the token check before it gets
// here; a caller the host cannot name, or one the rules do not allow, gets a refusal of its
// own (403 "Forbidden" with its message), logged like a token failure.
//
// POST /remove-file names the file in the header X-Vantrel-File, relative to the data
// directory: "CorlixDev1.conf", "CorlixDev1.base.conf", "server-cache\<key>.base.conf",
// "state\prefs.json", "state\device_id.txt" or "state\pending_billing_order.json". Files in
// those directories belong to the user who wrote them; when another user's file stands
// where this user must write, only the service may remove it. Replies:
// {"ok":true,"message":"file removed"} (also when nothing was there), 400 "file not
// removable" for any other name, 500 "file removal failed".

#include "service/protocol/local_protocol.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::service {

inline constexpr char kFileHeaderName[] = "x-vantrel-file";

// The messages of the refusals, which the app tells apart.
inline constexpr char kCallerUnknownMessage[] = "local caller not identified";
inline constexpr char kConfigNotCallersMessage[] = "configuration file not owned by the caller";
inline constexpr char kTunnelHeldMessage[] = "tunnel belongs to another user";

struct CallerRoute;

// The route of a request that depends on its caller; none for every other request.
const CallerRoute *findCallerRoute(const RequestLine &line);

// The answer of `route` once the token has been accepted.
Reply answerForCaller(const CallerRoute &route, std::string_view request, ServiceActions &actions, RequestOrigin &origin);

// Windows path text of a removable file named as in the header; none for any other name.
std::optional<std::string> removableSharedFile(std::string_view name);

}  // namespace vantrel::service
