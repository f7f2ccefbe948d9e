#include "service/protocol/service_log.h"

#include <cstdio>

namespace vantrel::service {

std::string listeningMessage(const std::string &taskScriptPath) {
    return "listening on 127.0.0.1:48737 task=" + taskScriptPath;
}

std::string dispatcherFailedMessage(unsigned long errorNumber) {
    return "StartServiceCtrlDispatcher failed err=" + std::to_string(errorNumber);
}

std::string formatServiceLogLine(const LogTime &t, const std::string &message) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04u-%02u-%02uT%02u:%02u:%02u.%03u] service ", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    return stamp + message + "\r\n";
}

}  // namespace vantrel::service
