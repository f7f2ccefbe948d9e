// sc: the sub-command table and the output pieces every sub-command shares.

#include "platform/wintools/sc_commands.h"
#include "platform/wintools/tool.h"

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

const ScCommandTable &commands() {
    // Built once on first use; insert replaces, so a name registered by both groups would keep the
    // control group's entry.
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
        {kScServiceDoesNotExist, u"The specified service does not exist as an installed service."_s},
        {1062, u"The service has not been started."_s},
        {1056, u"An instance of the service is already running."_s},
        {87, u"The parameter is incorrect."_s},
        {5, u"Access is denied."_s},
        {1064, u"An exception occurred in the service when handling the control request."_s},
    };
    // A code missing from the map gives an empty QString, which leaves the message line of
    // scFailed blank.
    return messages.value(code);
}

struct StateText {
    int code;
    QString name;
    QString controls;
};

StateText stateText(host::ServiceState state) {
    // Every state other than Running is shown as STOPPED with state code 1; Running is shown as 4.
    if (state == host::ServiceState::Running) return {4, u"RUNNING"_s, u"(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)"_s};
    return {1, u"STOPPED"_s, u"(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)"_s};
}

}  // namespace

int scFailed(const QString &operation, int code) {
    // Example: scFailed("OpenService", 1060) writes [SC] OpenService FAILED 1060:, a blank line,
    // the not-installed message and another blank line, then returns 1060.
    writeOut(u"[SC] %1 FAILED %2:\r\n\r\n%3\r\n\r\n"_s.arg(operation).arg(code).arg(windowsMessage(code)));
    return code;
}

QString scStatusBlock(const host::ServiceRecord &record, host::ServiceState state, bool extended) {
    const StateText text = stateText(state);
    QString block = u"\r\nSERVICE_NAME: %1 \r\n"_s.arg(QString::fromStdString(record.name));
    block += u"        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"_s;
    block += u"        STATE              : %1  %2 \r\n"_s.arg(text.code).arg(text.name);
    block += u"                                %1\r\n"_s.arg(text.controls);
    block +=
        u"        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
        "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
        "        CHECKPOINT         : 0x0\r\n"
        "        WAIT_HINT          : 0x0\r\n"_s;
    if (extended) {
        // A service that is not Running shows PID 0, whatever processId its record holds.
        const long pid = state == host::ServiceState::Running ? record.processId : 0;
        block += u"        PID                : %1\r\n        FLAGS              : \r\n"_s.arg(pid);
    }
    return block + u"\r\n"_s;
}

int scMain(const QStringList &arguments) {
    // Matching ignores case, so SC QUERY works; with no arguments the name is empty, which no
    // entry has, so sc alone answers 1639.
    const QString name = arguments.value(0).toLower();
    const auto command = commands().constFind(name);
    if (command == commands().constEnd()) {
        writeOut(u"[SC] vantrel-wintools: no stand-in for sc %1\r\n"_s.arg(arguments.value(0)));
        return kScInvalidCommandLine;
    }
    // The sub-command receives only the arguments after its own name.
    return (*command)(arguments.mid(1));
}

}  // namespace vantrel::wintools
