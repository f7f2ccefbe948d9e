// wsl: "wsl.exe <program> <arguments...>" runs the program the way the Windows Subsystem for
// Linux runs it in the default distribution. Here the "distribution" is this machine, and
// the drive mounts /mnt/<letter> stand for the directories behind the drives. The process
// image is replaced, so the caller's process id is the program's.

#include "platform/host/drive_map.h"
#include "platform/wintools/tool.h"

#include <QRegularExpression>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// "/mnt/c/Users/x" -> "<drive C: directory>/Users/x", wherever it appears in an argument
// (bash -lc carries a whole command text in one argument).
QString mapDriveMounts(const QString &text) {
    static const QRegularExpression mount(u"/mnt/([A-Za-z])(?=/|\\s|\"|'|$)"_s);
    QString result;
    qsizetype from = 0;
    auto matches = mount.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += text.mid(from, match.capturedStart() - from);
        result += QString::fromStdString(host::driveRoot(match.captured(1).at(0).toLatin1()));
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

}  // namespace

int wslMain(const QStringList &arguments) {
    QStringList command = arguments;
    // "wsl.exe -e <program> ..." and "wsl.exe --exec ..." name the program directly.
    if (!command.isEmpty() && (command.first() == u"-e"_s || command.first() == u"--exec"_s)) {
        command.removeFirst();
    }
    if (command.isEmpty()) {
        writeErr(u"vantrel-wintools: wsl needs a command to run\r\n"_s);
        return 1;
    }
    std::vector<std::string> texts;
    for (const QString &argument : command) texts.push_back(mapDriveMounts(argument).toStdString());
    std::vector<char *> argv;
    for (std::string &text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    ::execvp(argv.front(), argv.data());
    writeErr(u"%1: %2\r\n"_s.arg(command.first(), QString::fromLocal8Bit(std::strerror(errno))));
    return 1;
}

}  // namespace vantrel::wintools
