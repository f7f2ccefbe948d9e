/*
 * Reads the token file through the plain-file reader, capped at kMaxTokenFileBytes and parsed by
 * serviceTokenFromFile, and appends log lines through the plain-file appender.
 */
#include "service/win32/win32_files.h"

#include "platform/host/plain_files.h"
#include "service/protocol/local_protocol.h"

namespace vantrel::service {

std::optional<std::string> readServiceTokenFile(const std::wstring &path) {
    const std::optional<std::string> content = host::readPlainFile(path, kMaxTokenFileBytes);
    if (!content) return std::nullopt;
    return serviceTokenFromFile(*content);
}

void appendLogLine(const std::wstring &path, const std::string &line) {
    host::appendToPlainFile(path, line);
}

}  // namespace vantrel::service
