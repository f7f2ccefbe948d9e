// cmd: "/c start "" <target>" opens the target with xdg-open; "/c <tool> ..." runs a tool
// the way the command interpreter would find it.

#include "platform/tool_resolution.h"
#include "platform/wintools/tool.h"

#include <QProcess>
#include <QStandardPaths>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

int openWithDesktop(const QString &target) {
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    if (opener.isEmpty() || target.isEmpty()) {
        writeErr(u"The system cannot find the file %1.\r\n"_s.arg(target));
        return 1;
    }
    return QProcess::startDetached(opener, {target}) ? 0 : 1;
}

}  // namespace

int cmdMain(const QStringList &arguments) {
    QStringList rest = arguments;
    while (!rest.isEmpty() && rest.first().toLower() == u"/d"_s) rest.removeFirst();
    if (rest.isEmpty() || rest.first().toLower() != u"/c"_s || rest.size() < 2) {
        writeErr(u"vantrel-wintools: cmd supports only /c\r\n"_s);
        return 1;
    }
    rest.removeFirst();
    if (rest.first().toLower() == u"start"_s) {
        rest.removeFirst();
        if (!rest.isEmpty() && (rest.first().isEmpty() || rest.first() == u"\"\""_s)) rest.removeFirst();  // window title
        return openWithDesktop(rest.value(0));
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(resolveProgram(rest.first()), rest.mid(1));
    if (!process.waitForStarted()) {
        writeErr(u"'%1' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n"_s.arg(rest.first()));
        return 9009;
    }
    process.waitForFinished(-1);
    return process.exitCode();
}

}  // namespace vantrel::wintools
