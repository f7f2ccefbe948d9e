#include "platform/wintools/host_command.h"

#include <QProcess>
#include <QStandardPaths>

namespace vantrel::wintools {

QString findHostProgram(const QString &name) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return onPath;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

HostCommandResult runHostCommand(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    HostCommandResult result;
    const QString resolved = program.contains(QLatin1Char('/')) ? program : findHostProgram(program);
    if (resolved.isEmpty()) {
        result.standardError = program + QStringLiteral(": not found on this host");
        return result;
    }
    static_cast<BlockingCommandResult &>(result) = runBlockingCommand(resolved, arguments, input, timeoutMs);
    return result;
}

}  // namespace vantrel::wintools
