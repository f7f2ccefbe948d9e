// sc: the sub-command table and the output pieces every sub-command shares.

#include "platform/wintools/sc_commands.h"
#include "platform/wintools/tool.h"

namespace vantrel::wintools {
namespace {

const ScCommandTable &commands() {
    static const ScCommandTable table = [] {
        ScCommandTable t;
        addScQueryCommands(t);
        addScControlCommands(t);
        return t;
    }();
    return table;
}

QString windowsMessage(int code) {
    static const QMap<int, QString> messages{
        {kScServiceDoesNotExist, QStringLiteral("The specified service does not exist as an installed service.")},
        {1062, QStringLiteral("The service has not been started.")},
        {1056, QStringLiteral("An instance of the service is already running.")},
        {87, QStringLiteral("The parameter is incorrect.")},
        {5, QStringLiteral("Access is denied.")},
        {1064, QStringLiteral("An exception occurred in the service when handling the control request.")},
    };
    return messages.value(code);
}

struct StateText {
    int code;
    QString name;
    QString controls;
};

StateText stateText(host::ServiceState state) {
    if (state == host::ServiceState::Running)
        return {4, QStringLiteral("RUNNING"), QStringLiteral("(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)")};
    return {1, QStringLiteral("STOPPED"), QStringLiteral("(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)")};
}

}  // namespace

int scFailed(const QString &operation, int code) {
    writeOut(QStringLiteral("[SC] %1 FAILED %2:\r\n\r\n%3\r\n\r\n").arg(operation).arg(code).arg(windowsMessage(code)));
    return code;
}

QString scStatusBlock(const host::ServiceRecord &record, host::ServiceState state, bool extended) {
    const StateText text = stateText(state);
    QString block = QStringLiteral("\r\nSERVICE_NAME: %1 \r\n").arg(QString::fromStdString(record.name));
    block += QStringLiteral("        TYPE               : 10  WIN32_OWN_PROCESS  \r\n");
    block += QStringLiteral("        STATE              : %1  %2 \r\n").arg(text.code).arg(text.name);
    block += QStringLiteral("                                %1\r\n").arg(text.controls);
    block += QStringLiteral(
        "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
        "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
        "        CHECKPOINT         : 0x0\r\n"
        "        WAIT_HINT          : 0x0\r\n");
    if (extended) {
        const long pid = state == host::ServiceState::Running ? record.processId : 0;
        block += QStringLiteral("        PID                : %1\r\n        FLAGS              : \r\n").arg(pid);
    }
    return block + QStringLiteral("\r\n");
}

int scMain(const QStringList &arguments) {
    const QString name = arguments.value(0).toLower();
    const auto command = commands().constFind(name);
    if (command == commands().constEnd()) {
        writeOut(QStringLiteral("[SC] vantrel-wintools: no stand-in for sc %1\r\n").arg(arguments.value(0)));
        return kScInvalidCommandLine;
    }
    return (*command)(arguments.mid(1));
}

}  // namespace vantrel::wintools
