// sc query / sc queryex <service>: the state comes from the service's record and whether
// the interface it drives is up in this network namespace.

#include "platform/wintools/sc_commands.h"
#include "platform/wintools/tool.h"

namespace vantrel::wintools {
namespace {

ScCommand queryCommand(bool extended) {
    return [extended](const QStringList &arguments) {
        if (arguments.isEmpty()) {
            writeOut(QStringLiteral("[SC] vantrel-wintools: sc query needs a service name\r\n"));
            return kScInvalidCommandLine;
        }
        const std::string name = arguments.first().toStdString();
        const auto record = host::readServiceRecord(name);
        if (!record) return scFailed(QStringLiteral("EnumQueryServicesStatus:OpenService"), kScServiceDoesNotExist);
        writeOut(scStatusBlock(*record, host::serviceState(name), extended));
        return 0;
    };
}

}  // namespace

void addScQueryCommands(ScCommandTable &table) {
    table.insert(QStringLiteral("query"), queryCommand(false));
    table.insert(QStringLiteral("queryex"), queryCommand(true));
}

}  // namespace vantrel::wintools
