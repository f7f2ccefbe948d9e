#pragma once
// Running the host's own Linux tools (ip, wg, wireguard-go, resolvectl) from a stand-in,
// synchronously: a stand-in is a short-lived command-line program.

#include "platform/blocking_command.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantrel::wintools {

struct HostCommandResult : BlockingCommandResult {
    QString text() const { return (standardOutput + standardError).trimmed(); }
};

// The tool on the search path or in the system directories; empty when the host lacks it.
QString findHostProgram(const QString &name);

// Runs `program` (a name found with findHostProgram, or a path) with `input` on its
// standard input.
HostCommandResult runHostCommand(const QString &program, const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 30000);

}  // namespace vantrel::wintools
