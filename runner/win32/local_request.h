#pragma once
// The tray's request to VantrelService: "POST" with the body "{}" to 127.0.0.1:48737 over
// WinHTTP, synchronous on the calling thread and bounded by 2000 ms per phase (connect,
// send, receive). The reply is not examined and nothing is shown, whatever the outcome.

#include <string_view>

namespace vantrel::runner {

// "VantrelConnect" posts to "/connect", "VantrelDisconnect" to "/disconnect"; any other
// name does nothing.
void sendLocalRequest(std::string_view actionName);

}  // namespace vantrel::runner
