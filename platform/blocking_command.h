#pragma once
// Running a host program and waiting for it, for short-lived command-line programs (the
// tool stand-ins) and test set-up, where blocking is what is wanted. The client itself
// uses the asynchronous ProcessRunner.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantrel {

struct BlockingCommandResult {
    int exitCode = -1;  // -1 when it did not start, crashed or timed out
    QString standardOutput;
    QString standardError;

    bool ok() const { return exitCode == 0; }
};

// Starts `program` (a path, or a name found on the search path) with `input` on its
// standard input; kills it after `timeoutMs`.
BlockingCommandResult runBlockingCommand(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                                         int timeoutMs = 30000);

}  // namespace vantrel
