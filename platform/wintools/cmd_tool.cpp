// cmd: "/c start "" <target>" starts the target (cmd_start.cpp); "/c <tool> ..." runs a
// tool the way the command interpreter would find it.

#include "platform/tool_resolution.h"
#include "platform/wintools/tool.h"

#include <QProcess>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;

int cmdMain(const QStringList &arguments) {
    QStringList rest = arguments;
    while (!rest.isEmpty() && rest.first().toLower() == u"/d"_s) rest.removeFirst();
    // Leading /d switches are skipped. Anything other than /c followed by at least one word is
    // refused.
    if (rest.isEmpty() || rest.first().toLower() != u"/c"_s || rest.size() < 2) {
        writeErr(u"vantrel-wintools: cmd supports only /c\r\n"_s);
        return 1;
    }
    rest.removeFirst();
    if (rest.first().toLower() == u"start"_s) {
        rest.removeFirst();
        // An empty or "" first word after start is the window title. When nothing follows it,
        // cmdStart receives an empty target.
        if (!rest.isEmpty() && (rest.first().isEmpty() || rest.first() == u"\"\""_s)) rest.removeFirst();  // window title
        return cmdStart(rest.value(0));
    }
    QProcess process;
    // Forwarded channels let the tool use this process's standard input, output and error
    // directly.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(resolveProgram(rest.first()), rest.mid(1));
    if (!process.waitForStarted()) {
        writeErr(u"'%1' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n"_s.arg(rest.first()));
        // A program that cannot be started gives the command interpreter's not-recognized message
        // and exit code 9009.
        return 9009;
    }
    // Waits with no time limit, and the child's exit code becomes cmd's.
    process.waitForFinished(-1);
    return process.exitCode();
}

}  // namespace vantrel::wintools
