// powershell: runs the client's fixed scripts natively. Anything else fails the way
// PowerShell fails on a command it does not know.

#include "platform/wintools/powershell_scripts.h"
#include "platform/wintools/tool.h"

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

const PowerShellScriptTable &scripts() {
    static const PowerShellScriptTable table = [] {
        PowerShellScriptTable t;
        addMachineProtectionScripts(t);
        addRuntimeStatusScripts(t);
        addTunnelControlScripts(t);
        addWireGuardInstallScripts(t);
        return t;
    }();
    return table;
}

// The text after -Command; the switches before it are accepted as PowerShell accepts them.
std::optional<QString> commandText(const QStringList &arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString option = arguments[i].toLower();
        if (option == u"-command"_s || option == u"-c"_s) {
            return arguments.mid(i + 1).join(u' ');
        }
        if (option == u"-executionpolicy"_s) ++i;
    }
    return std::nullopt;
}

}  // namespace

std::function<bool(const QString &)> exactly(QString text) {
    return [text = std::move(text)](const QString &script) { return script == text; };
}

int powerShellError(const QString &message) {
    writeErr(message + u"\r\n"_s);
    return 1;
}

int powershellMain(const QStringList &arguments) {
    const auto script = commandText(arguments);
    if (!script) return powerShellError(u"vantrel-wintools: only -Command scripts are supported"_s);
    for (const PowerShellScript &known : scripts()) {
        if (known.matches(*script)) return known.run(*script);
    }
    const QString firstWord = script->section(u' ', 0, 0).section(u'\n', 0, 0);
    return powerShellError(
        u"%1 : The term '%1' is not recognized as the name of a cmdlet, function, script file, or "
        "operable program.\r\n    + CategoryInfo          : ObjectNotFound: (%1:String) [], "
        "CommandNotFoundException\r\n    + FullyQualifiedErrorId : CommandNotFoundException"_s.arg(firstWord));
}

}  // namespace vantrel::wintools
