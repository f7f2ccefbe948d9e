// wg.exe: the real wg with the same arguments. WireGuard for Windows ships the same tool
// with the same output formats, so nothing needs translating; exec keeps standard input,
// output, error and the exit code exactly the real tool's.

#include "platform/wintools/tool.h"
#include "platform/wintools/tunnel_daemon.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <vector>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// The first wg on the search path that is not this stand-in (its links may be on the path too).
QString realWg() {
    const QString self = QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
    QStringList directories = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    directories << u"/usr/bin"_s << u"/bin"_s << u"/usr/local/bin"_s;
    for (const QString &directory : directories) {
        const QFileInfo candidate(QDir(directory).filePath(u"wg"_s));
        if (candidate.isFile() && candidate.isExecutable() && candidate.canonicalFilePath() != self) return candidate.absoluteFilePath();
    }
    return {};
}

}  // namespace

int wgMain(const QStringList &arguments) {
    // Local users read a running tunnel's state from its service (wireguard-go is root's only).
    if (::geteuid() != 0 && arguments.size() == 3 && arguments[0] == u"show"_s && arguments[2] == u"dump"_s &&
        ::access(controlSocketPath(arguments[1]).toLocal8Bit().constData(), W_OK) != 0) {
        if (const auto dump = readTunnelDump(arguments[1]); dump && !dump->isEmpty()) {
            writeOut(QString::fromUtf8(*dump));
            return 0;
        }
    }
    const QString wg = realWg();
    if (wg.isEmpty()) {
        writeErr(u"'wg.exe' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n"_s);
        return 9009;
    }
    std::vector<QByteArray> storage{QByteArray("wg")};
    for (const QString &argument : arguments) storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage) argv.push_back(item.data());
    argv.push_back(nullptr);
    ::execv(wg.toLocal8Bit().constData(), argv.data());
    writeErr(u"vantrel-wintools: cannot run %1\r\n"_s.arg(wg));
    return 1;
}

}  // namespace vantrel::wintools
