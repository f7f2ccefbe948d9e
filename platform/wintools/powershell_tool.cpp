// powershell: runs the client's fixed scripts natively. Anything else fails the way
// PowerShell fails on a command it does not know.

#include "platform/wintools/powershell_scripts.h"
#include "platform/wintools/tool.h"

namespace vantrel::wintools {
namespace {

const PowerShellScriptTable &scripts() {
    static const PowerShellScriptTable table = [] {
        PowerShellScriptTable t;
        addMachineProtectionScripts(t);
        addRuntimeStatusScripts(t);
        addTunnelControlScripts(t);
        return t;
    }();
    return table;
}

// The text after -Command; the switches before it are accepted as PowerShell accepts them.
std::optional<QString> commandText(const QStringList &arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString option = arguments[i].toLower();
        if (option == QStringLiteral("-command") || option == QStringLiteral("-c")) {
            return arguments.mid(i + 1).join(QLatin1Char(' '));
        }
        if (option == QStringLiteral("-executionpolicy")) ++i;
    }
    return std::nullopt;
}

}  // namespace

std::function<bool(const QString &)> exactly(QString text) {
    return [text = std::move(text)](const QString &script) { return script == text; };
}

int powerShellError(const QString &message) {
    writeErr(message + QStringLiteral("\r\n"));
    return 1;
}

int powershellMain(const QStringList &arguments) {
    const auto script = commandText(arguments);
    if (!script) return powerShellError(QStringLiteral("vantrel-wintools: only -Command scripts are supported"));
    for (const PowerShellScript &known : scripts()) {
        if (known.matches(*script)) return known.run(*script);
    }
    const QString firstWord = script->section(QLatin1Char(' '), 0, 0).section(QLatin1Char('\n'), 0, 0);
    return powerShellError(QStringLiteral("%1 : The term '%1' is not recognized as the name of a cmdlet, function, script file, or "
                                          "operable program.\r\n    + CategoryInfo          : ObjectNotFound: (%1:String) [], "
                                          "CommandNotFoundException\r\n    + FullyQualifiedErrorId : CommandNotFoundException")
                               .arg(firstWord));
}

}  // namespace vantrel::wintools
