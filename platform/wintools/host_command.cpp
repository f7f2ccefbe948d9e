#include "platform/wintools/host_command.h"

#include <QProcess>
#include <QStandardPaths>

namespace vantrel::wintools {

QString findHostProgram(const QString &name) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return onPath;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/bin")});
}

HostCommandResult runHostCommand(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    HostCommandResult result;
    const QString resolved = program.contains(QLatin1Char('/')) ? program : findHostProgram(program);
    if (resolved.isEmpty()) {
        result.standardError = program + QStringLiteral(": not found on this host");
        return result;
    }
    QProcess process;
    process.start(resolved, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        result.standardError = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError += QString::fromUtf8(process.readAllStandardError());
    return result;
}

}  // namespace vantrel::wintools
