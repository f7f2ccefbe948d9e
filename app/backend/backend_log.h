#pragma once
// The app's lines in the machine-wide "C:\ProgramData\Corlix\backend.log", which
// VantrelService writes too: "[" + local ISO 8601 time + "] " + text + LF, appended and
// closed per line, only to a plain file of its own (never through a link, as the client log);
// a failed write is dropped. Two kinds of line recur: a finished command
// (its exit code and its output flattened onto the line) and a reply of the local service.

#include "app/backend/vantrel_system_service_client.h"
#include "platform/process_runner.h"

#include <QString>

namespace vantrel {

const QString &backendLogPath();

void appendBackendLog(const QString &text);

// Standard output, LF, standard error, trimmed; CR becomes a blank and LF " | ".
QString flattenBackendOutput(const QString &text);
QString flattenCommandOutput(const ProcessResult &result);

// prefix + " ec=" + code + " :: " + flattened output
QString commandLogText(const QString &prefix, const ProcessResult &result);

// prefix + " ok=" + ok + " http=" + status + " exit=" + code or null + " msg=" + message;
// ping replies carry no exit part.
enum class ReplyKind { Ping, Task };
QString replyLogText(const QString &prefix, const internal::VantrelSystemServiceResponse &response, ReplyKind kind);

}  // namespace vantrel
