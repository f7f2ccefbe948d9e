// sc query / sc queryex <service>: the state comes from the service's record and whether
// the interface it drives is up in this network namespace. sc qc <service>: the service's
// configuration as the record keeps it.

#include "platform/wintools/sc_commands.h"
#include "platform/wintools/tool.h"

#include <QMap>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

ScCommand queryCommand(bool extended) {
    // Capturing extended lets one body serve query (false) and queryex (true), which adds the PID
    // and FLAGS lines.
    return [extended](const QStringList &arguments) {
        if (arguments.isEmpty()) {
            writeOut(u"[SC] vantrel-wintools: sc query needs a service name\r\n"_s);
            return kScInvalidCommandLine;
        }
        const std::string name = arguments.first().toStdString();
        // An unknown service fails under the compound operation name; the state shown is read live
        // with serviceState, not taken from the record.
        const auto record = host::readServiceRecord(name);
        if (!record) return scFailed(u"EnumQueryServicesStatus:OpenService"_s, kScServiceDoesNotExist);
        writeOut(scStatusBlock(*record, host::serviceState(name), extended));
        return 0;
    };
}

// START_TYPE as sc qc writes it, by the start type sc config takes.
QString startTypeText(const std::string &startType) {
    static const QMap<QString, QString> texts{
        {u"boot"_s, u"0   BOOT_START"_s},     {u"system"_s, u"1   SYSTEM_START"_s},
        {u"auto"_s, u"2   AUTO_START"_s},     {u"delayed-auto"_s, u"2   AUTO_START  (DELAYED)"_s},
        {u"demand"_s, u"3   DEMAND_START"_s}, {u"disabled"_s, u"4   DISABLED"_s},
    };
    // A start type missing from the map, an empty one included, prints as DEMAND_START; keys are
    // matched as stored, so only the lower-case values sc config writes are found.
    return texts.value(QString::fromStdString(startType), u"3   DEMAND_START"_s);
}

int configQuery(const QStringList &arguments) {
    if (arguments.isEmpty()) {
        writeOut(u"[SC] vantrel-wintools: sc qc needs a service name\r\n"_s);
        return kScInvalidCommandLine;
    }
    // Unlike query, a missing service fails here under plain OpenService.
    const auto record = host::readServiceRecord(arguments.first().toStdString());
    if (!record) return scFailed(u"OpenService"_s, kScServiceDoesNotExist);
    // Only the service name, start type, binary path and display name come from the record; every
    // other line is the same for any service.
    QString block = u"[SC] QueryServiceConfig SUCCESS\r\n\r\nSERVICE_NAME: %1\r\n"_s.arg(QString::fromStdString(record->name));
    block += u"        TYPE               : 10  WIN32_OWN_PROCESS\r\n"_s;
    block += u"        START_TYPE         : %1\r\n"_s.arg(startTypeText(record->startType));
    block += u"        ERROR_CONTROL      : 1   NORMAL\r\n"_s;
    block += u"        BINARY_PATH_NAME   : %1\r\n"_s.arg(QString::fromStdString(record->binaryPath));
    block += u"        LOAD_ORDER_GROUP   :\r\n        TAG                : 0\r\n"_s;
    block += u"        DISPLAY_NAME       : %1\r\n"_s.arg(QString::fromStdString(record->displayName));
    block += u"        DEPENDENCIES       : Nsi\r\n                           : TcpIp\r\n"_s;
    block += u"        SERVICE_START_NAME : LocalSystem\r\n"_s;
    writeOut(block);
    return 0;
}

}  // namespace

void addScQueryCommands(ScCommandTable &table) {
    // Keys are lower-case because scMain lower-cases the sub-command before the lookup.
    table.insert(u"query"_s, queryCommand(false));
    table.insert(u"queryex"_s, queryCommand(true));
    table.insert(u"qc"_s, configQuery);
}

}  // namespace vantrel::wintools
