// cmd: "/c start "" <target>" opens the target with xdg-open; "/c <tool> ..." runs a tool
// the way the command interpreter would find it.

#include "platform/tool_resolution.h"
#include "platform/wintools/tool.h"

#include <QProcess>
#include <QStandardPaths>

namespace vantrel::wintools {
namespace {

int openWithDesktop(const QString &target) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || target.isEmpty()) {
        writeErr(QStringLiteral("The system cannot find the file %1.\r\n").arg(target));
        return 1;
    }
    return QProcess::startDetached(opener, {target}) ? 0 : 1;
}

}  // namespace

int cmdMain(const QStringList &arguments) {
    QStringList rest = arguments;
    while (!rest.isEmpty() && rest.first().toLower() == QStringLiteral("/d")) rest.removeFirst();
    if (rest.isEmpty() || rest.first().toLower() != QStringLiteral("/c") || rest.size() < 2) {
        writeErr(QStringLiteral("vantrel-wintools: cmd supports only /c\r\n"));
        return 1;
    }
    rest.removeFirst();
    if (rest.first().toLower() == QStringLiteral("start")) {
        rest.removeFirst();
        if (!rest.isEmpty() && (rest.first().isEmpty() || rest.first() == QStringLiteral("\"\""))) rest.removeFirst();  // window title
        return openWithDesktop(rest.value(0));
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(resolveProgram(rest.first()), rest.mid(1));
    if (!process.waitForStarted()) {
        writeErr(QStringLiteral("'%1' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n")
                     .arg(rest.first()));
        return 9009;
    }
    process.waitForFinished(-1);
    return process.exitCode();
}

}  // namespace vantrel::wintools
