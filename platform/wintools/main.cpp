// vantrel-wintools: stand-ins for the Windows tools the client runs, reached through links
// named after each tool (sc, powershell, wg, wireguard, winget, cmd, wsl; whoami, attrib and
// icacls are in vantrel-wintools-lite). Each answers with the exit codes and output layout of
// the Windows tool for the commands the client uses, and does the work with Linux means.

#include "platform/windows_env.h"
#include "platform/wintools/tool.h"
#include "platform/wintools/tool_call.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

using namespace vantrel::wintools;

const QMap<QString, ToolMain> &tools() {
    static const QMap<QString, ToolMain> table{
        {u"powershell"_s, powershellMain}, {u"cmd"_s, cmdMain}, {u"sc"_s, scMain},         {u"wg"_s, wgMain},
        {u"wireguard"_s, wireguardMain},   {u"wsl"_s, wslMain}, {u"winget"_s, wingetMain},
    };
    return table;
}

}  // namespace

int main(int argc, char **argv) {
    vantrel::applyWindowsEnvironmentDefaults();
    const auto isTool = [](const std::string &name) { return tools().contains(QString::fromStdString(name)); };
    const auto call = findToolCall("vantrel-wintools", argc, argv, isTool);
    if (!call) return kUnknownCommandCode;
    QStringList arguments;
    for (int i = call->firstArgument; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return tools().value(QString::fromStdString(call->name))(arguments);
}
