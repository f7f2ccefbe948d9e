#include "platform/blocking_command.h"

#include <QProcess>

namespace vantrel {

using namespace Qt::StringLiterals;

// Runs a program to completion synchronously, feeding its standard input and collecting both
// output streams as UTF-8 text.
BlockingCommandResult runBlockingCommand(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    BlockingCommandResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        result.standardError = program + u": "_s + process.errorString();
        return result;
    }
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    // On timeout the process is killed and awaited without a limit before its output is read, and
    // exitCode stays -1, as it does after a crash.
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

}  // namespace vantrel
