// sc query / sc queryex <service>: the state comes from the service's record and whether
// the interface it drives is up in this network namespace.

#include "platform/wintools/sc_commands.h"
#include "platform/wintools/tool.h"

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

ScCommand queryCommand(bool extended) {
    return [extended](const QStringList &arguments) {
        if (arguments.isEmpty()) {
            writeOut(u"[SC] vantrel-wintools: sc query needs a service name\r\n"_s);
            return kScInvalidCommandLine;
        }
        const std::string name = arguments.first().toStdString();
        const auto record = host::readServiceRecord(name);
        if (!record) return scFailed(u"EnumQueryServicesStatus:OpenService"_s, kScServiceDoesNotExist);
        writeOut(scStatusBlock(*record, host::serviceState(name), extended));
        return 0;
    };
}

}  // namespace

void addScQueryCommands(ScCommandTable &table) {
    table.insert(u"query"_s, queryCommand(false));
    table.insert(u"queryex"_s, queryCommand(true));
}

}  // namespace vantrel::wintools
