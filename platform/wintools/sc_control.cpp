// sc start|stop <service> and sc config <service> start= <type>, for the tunnel services of
// the stand-in service control manager.

#include "platform/wintools/sc_commands.h"
#include "platform/wintools/tool.h"
#include "platform/wintools/tunnel_service.h"

#include <QSet>

namespace vantrel::wintools {
namespace {

constexpr int kScServiceAlreadyRunning = 1056;
constexpr int kScServiceNotActive = 1062;
constexpr int kScServiceException = 1064;
constexpr int kScInvalidParameter = 87;

// The record of the service named first, or sc's failure code.
std::optional<host::ServiceRecord> openService(const QStringList &arguments, int *code) {
    if (arguments.isEmpty()) {
        writeOut(QStringLiteral("[SC] vantrel-wintools: a service name is needed\r\n"));
        *code = kScInvalidCommandLine;
        return std::nullopt;
    }
    auto record = host::readServiceRecord(arguments.first().toStdString());
    if (!record) *code = scFailed(QStringLiteral("OpenService"), kScServiceDoesNotExist);
    return record;
}

int startService(const QStringList &arguments) {
    int code = 0;
    auto record = openService(arguments, &code);
    if (!record) return code;
    if (host::serviceState(record->name) == host::ServiceState::Running)
        return scFailed(QStringLiteral("StartService"), kScServiceAlreadyRunning);
    if (auto failed = startTunnelService(*record)) {
        writeOut(QStringLiteral("[SC] %1\r\n").arg(*failed));
        return scFailed(QStringLiteral("StartService"), kScServiceException);
    }
    writeOut(scStatusBlock(*record, host::ServiceState::Running, true));
    return 0;
}

int stopService(const QStringList &arguments) {
    int code = 0;
    auto record = openService(arguments, &code);
    if (!record) return code;
    if (host::serviceState(record->name) != host::ServiceState::Running)
        return scFailed(QStringLiteral("ControlService"), kScServiceNotActive);
    stopTunnelService(*record);
    writeOut(scStatusBlock(*record, host::ServiceState::Stopped, false));
    return 0;
}

// sc config <service> start= <type>; sc takes an option name with its "=" as one argument
// and the value as the next.
int configService(const QStringList &arguments) {
    static const QSet<QString> startTypes{QStringLiteral("auto"),         QStringLiteral("demand"), QStringLiteral("disabled"),
                                          QStringLiteral("delayed-auto"), QStringLiteral("boot"),   QStringLiteral("system")};
    int code = 0;
    auto record = openService(arguments, &code);
    if (!record) return code;
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        const QString option = arguments[i].toLower();
        const QString value = arguments.value(i + 1).toLower();
        if (option != QStringLiteral("start=") || !startTypes.contains(value))
            return scFailed(QStringLiteral("ChangeServiceConfig"), kScInvalidParameter);
        record->startType = value.toStdString();
    }
    if (!host::writeServiceRecord(*record)) return scFailed(QStringLiteral("ChangeServiceConfig"), 5);
    writeOut(QStringLiteral("[SC] ChangeServiceConfig SUCCESS\r\n"));
    return 0;
}

}  // namespace

void addScControlCommands(ScCommandTable &table) {
    table.insert(QStringLiteral("start"), startService);
    table.insert(QStringLiteral("stop"), stopService);
    table.insert(QStringLiteral("config"), configService);
}

}  // namespace vantrel::wintools
