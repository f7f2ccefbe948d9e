/*
 * Finds and runs the host's own programs synchronously. A name without a slash is looked up on the
 * search path first, then in the usual system binary directories. When nothing is found, the
 * result carries only a not-found message and no program runs.
 */
#include "platform/wintools/host_command.h"

#include <QProcess>
#include <QStandardPaths>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;

QString findHostProgram(const QString &name) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return onPath;
    return QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s});
}

HostCommandResult runHostCommand(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    HostCommandResult result;
    const QString resolved = program.contains(u'/') ? program : findHostProgram(program);
    if (resolved.isEmpty()) {
        result.standardError = program + u": not found on this host"_s;
        return result;
    }
    static_cast<BlockingCommandResult &>(result) = runBlockingCommand(resolved, arguments, input, timeoutMs);
    return result;
}

}  // namespace vantrel::wintools
