#pragma once
// The sc stand-in: a small service control manager over the records of
// platform/host/service_record.h. Each sub-command (query, queryex, ...) is one entry of
// a table; groups of sub-commands register themselves the way the PowerShell scripts do.
// sc writes everything, errors included, to standard output.

#include "platform/host/service_record.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel::wintools {

// Receives the arguments after the sub-command's name and returns sc's exit code.
using ScCommand = std::function<int(const QStringList &arguments)>;
using ScCommandTable = QMap<QString, ScCommand>;  // keyed by the lower-case sub-command

inline constexpr int kScServiceDoesNotExist = 1060;
inline constexpr int kScInvalidCommandLine = 1639;

// "[SC] <operation> FAILED <code>:" and the Windows message for the code; returns the code.
int scFailed(const QString &operation, int code);

// The status block of sc query (and, with `extended`, the PID and FLAGS lines of queryex).
QString scStatusBlock(const host::ServiceRecord &record, host::ServiceState state, bool extended);

void addScQueryCommands(ScCommandTable &table);
void addScControlCommands(ScCommandTable &table);

}  // namespace vantrel::wintools
