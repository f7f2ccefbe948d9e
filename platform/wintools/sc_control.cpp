// sc start|stop <service> and sc config <service> start= <type>, for the tunnel services of
// the stand-in service control manager.

#include "platform/wintools/sc_commands.h"
#include "platform/wintools/tool.h"
#include "platform/wintools/tunnel_service.h"

#include <QSet>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// Codes sc reports for these failures; the messages printed for them come from the table in
// sc_tool.cpp.
constexpr int kScServiceAlreadyRunning = 1056;
constexpr int kScServiceNotActive = 1062;
constexpr int kScServiceException = 1064;
constexpr int kScInvalidParameter = 87;

// The record of the service named first, or sc's failure code.
std::optional<host::ServiceRecord> openService(const QStringList &arguments, int *code) {
    // On both empty results *code is set before returning, so a caller that sees no record can
    // return *code directly.
    if (arguments.isEmpty()) {
        writeOut(u"[SC] vantrel-wintools: a service name is needed\r\n"_s);
        *code = kScInvalidCommandLine;
        return std::nullopt;
    }
    auto record = host::readServiceRecord(arguments.first().toStdString());
    if (!record) *code = scFailed(u"OpenService"_s, kScServiceDoesNotExist);
    return record;
}

int startService(const QStringList &arguments) {
    int code = 0;
    auto record = openService(arguments, &code);
    if (!record) return code;
    // Checked before starting, so a running service answers 1056 and is not started a second time.
    if (host::serviceState(record->name) == host::ServiceState::Running) return scFailed(u"StartService"_s, kScServiceAlreadyRunning);
    // A start failure prints its reason as an [SC] line first, then the 1064 failure block.
    if (auto failed = startTunnelService(*record)) {
        writeOut(u"[SC] %1\r\n"_s.arg(*failed));
        return scFailed(u"StartService"_s, kScServiceException);
    }
    // The extended block is written, so the output carries the PID of the started process.
    writeOut(scStatusBlock(*record, host::ServiceState::Running, true));
    return 0;
}

int stopService(const QStringList &arguments) {
    int code = 0;
    auto record = openService(arguments, &code);
    if (!record) return code;
    // Any state other than Running answers 1062 without touching the service.
    if (host::serviceState(record->name) != host::ServiceState::Running) return scFailed(u"ControlService"_s, kScServiceNotActive);
    stopTunnelService(*record);
    writeOut(scStatusBlock(*record, host::ServiceState::Stopped, false));
    return 0;
}

// sc config <service> start= <type>; sc takes an option name with its "=" as one argument
// and the value as the next.
int configService(const QStringList &arguments) {
    static const QSet<QString> startTypes{u"auto"_s, u"demand"_s, u"disabled"_s, u"delayed-auto"_s, u"boot"_s, u"system"_s};
    int code = 0;
    auto record = openService(arguments, &code);
    if (!record) return code;
    // Options come in pairs from index 1: for sc config tun start= demand, i=1 reads start= with
    // demand. A missing value reads as empty and fails the set check. A later pair overwrites an
    // earlier one, and the record is written only after every pair has passed, so a bad pair
    // leaves the stored record unchanged.
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        const QString option = arguments[i].toLower();
        const QString value = arguments.value(i + 1).toLower();
        if (option != u"start="_s || !startTypes.contains(value)) return scFailed(u"ChangeServiceConfig"_s, kScInvalidParameter);
        record->startType = value.toStdString();
    }
    // A failed write reports 5, whose message in sc_tool.cpp is Access is denied.
    if (!host::writeServiceRecord(*record)) return scFailed(u"ChangeServiceConfig"_s, 5);
    writeOut(u"[SC] ChangeServiceConfig SUCCESS\r\n"_s);
    return 0;
}

}  // namespace

void addScControlCommands(ScCommandTable &table) {
    table.insert(u"start"_s, startService);
    table.insert(u"stop"_s, stopService);
    table.insert(u"config"_s, configService);
}

}  // namespace vantrel::wintools
