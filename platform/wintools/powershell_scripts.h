#pragma once
// The PowerShell stand-in knows only the client's own fixed scripts, each recognised by
// its exact text (the client's script constants are included, nothing is guessed). Each
// group of scripts registers its handlers here.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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

// Matches the template with each single-quoted placeholder ('__NAME__') filled in by the
// client (quotes doubled inside); everything else must be the template's exact text.
std::function<bool(const QString &)> filledTemplate(QString templateText, QStringList placeholders);

// The values the client put into the placeholders, in the order of `placeholders`, with
// doubled quotes undone; none when `script` is not the filled-in template.
std::optional<QStringList> templateValues(const QString &templateText, const QStringList &placeholders, const QString &script);

// Writes an error the way PowerShell reports a terminating error and returns its exit code 1.
int powerShellError(const QString &message);

void addMachineProtectionScripts(PowerShellScriptTable &table);
void addRuntimeStatusScripts(PowerShellScriptTable &table);
void addTunnelControlScripts(PowerShellScriptTable &table);
void addWireGuardInstallScripts(PowerShellScriptTable &table);

}  // namespace vantrel::wintools
