#pragma once
// The service's own lines in the machine-wide backend log, which the app writes too: a
// local time stamp, the word "service", the message, CR LF. Both hosts use these messages.

#include "platform/product_constants.h"

#include <functional>
#include <string>

namespace vantrel::service {

inline constexpr auto &kServiceLogDirectory = product::kDataDirectory;
inline constexpr auto &kServiceLogPath = product::kBackendLogPath;

inline constexpr char kLogWinsockFailed[] = "WSAStartup failed";
inline constexpr char kLogSocketFailed[] = "socket failed";
inline constexpr char kLogBindFailed[] = "bind failed on 127.0.0.1:48737";
inline constexpr char kLogListenFailed[] = "listen failed";
inline constexpr char kLogListenerStopped[] = "http worker stopped";
inline constexpr char kLogTokenMissing[] = "protected request denied: local service token missing";
inline constexpr char kLogTokenMismatch[] = "protected request denied: local service token mismatch";
inline constexpr char kLogCallerUnknown[] = "protected request denied: caller not identified";
inline constexpr char kLogConfigNotCallers[] = "protected request denied: configuration file not the caller's";
inline constexpr char kLogTunnelHeld[] = "protected request denied: tunnel held by another user";
inline constexpr char kLogTaskTimedOut[] = "task action timed out";

// Where a host's service lines go.
using ServiceLogSink = std::function<void(const std::string &)>;

std::string listeningMessage(const std::string &taskScriptPath);
std::string dispatcherFailedMessage(unsigned long errorNumber);

struct LogTime {
    unsigned year, month, day, hour, minute, second, millisecond;
};

// "[YYYY-MM-DDTHH:MM:SS.mmm] service " + message + CR LF
std::string formatServiceLogLine(const LogTime &localTime, const std::string &message);

}  // namespace vantrel::service
