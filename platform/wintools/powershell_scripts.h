#pragma once
// The PowerShell stand-in knows only the client's own fixed scripts, each recognised by
// its exact text (the client's script constants are included, nothing is guessed). Each
// group of scripts registers its handlers here.

#include <QList>
#include <QString>

#include <functional>

namespace vantrel::wintools {

struct PowerShellScript {
    // True when `script` is this script (exactly, or with its placeholders filled in).
    std::function<bool(const QString &script)> matches;
    // Runs it like PowerShell would: output on stdout/stderr, the exit code returned.
    std::function<int(const QString &script)> run;
};

using PowerShellScriptTable = QList<PowerShellScript>;

// Exact-text match, the common case.
std::function<bool(const QString &)> exactly(QString text);

// Writes an error the way PowerShell reports a terminating error and returns its exit code 1.
int powerShellError(const QString &message);

void addMachineProtectionScripts(PowerShellScriptTable &table);

}  // namespace vantrel::wintools
