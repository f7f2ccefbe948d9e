#pragma once
// The command line the Windows branch of the process runner hands to CreateProcess. Built
// here, as plain text, so every rule can be checked on any system.
//
// A program started directly gets its arguments quoted the way the C runtime (and
// CommandLineToArgvW) splits them again, line breaks and double quotes included. A program
// started through the command interpreter runs as `cmd.exe /d /s /c "<command line>"`; cmd
// ends a command at a line break, flips its quoting at every '"' and expands %NAME% even
// inside quotes, so such arguments are refused instead of being handed over damaged.

#include "platform/process_runner.h"

#include <QString>

#include <optional>

namespace vantrel {

struct WindowsLaunch {
    QString program;       // what CreateProcess looks up ("cmd.exe" for the interpreter)
    QString argumentText;  // everything after the program, as it is (QProcess::setNativeArguments)

    // The whole command line: the program, quoted when it holds a blank, then the arguments.
    QString commandLine() const;
};

// Why the command interpreter cannot carry this request unchanged; none when it can, or
// when the request does not go through the interpreter.
std::optional<QString> interpreterRefusal(const ProcessRequest &request);

// The launch of a request; none when interpreterRefusal() refuses it.
std::optional<WindowsLaunch> windowsLaunchFor(const ProcessRequest &request);

// One argument quoted so that the C runtime reads it back unchanged.
QString windowsQuotedArgument(const QString &argument);

}  // namespace vantrel
