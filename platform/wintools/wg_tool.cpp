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
namespace {

// The first wg on the search path that is not this stand-in (its links may be on the path too).
QString realWg() {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QStringList directories = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    directories << QStringLiteral("/usr/bin") << QStringLiteral("/bin") << QStringLiteral("/usr/local/bin");
    for (const QString &directory : directories) {
        const QFileInfo candidate(QDir(directory).filePath(QStringLiteral("wg")));
        if (candidate.isFile() && candidate.isExecutable() && candidate.canonicalFilePath() != self) return candidate.absoluteFilePath();
    }
    return {};
}

}  // namespace

int wgMain(const QStringList &arguments) {
    // Local users read a running tunnel's state from its service (wireguard-go is root's only).
    if (::geteuid() != 0 && arguments.size() == 3 && arguments[0] == QStringLiteral("show") && arguments[2] == QStringLiteral("dump") &&
        ::access(controlSocketPath(arguments[1]).toLocal8Bit().constData(), W_OK) != 0) {
        if (const auto dump = readTunnelDump(arguments[1]); dump && !dump->isEmpty()) {
            writeOut(QString::fromUtf8(*dump));
            return 0;
        }
    }
    const QString wg = realWg();
    if (wg.isEmpty()) {
        writeErr(QStringLiteral("'wg.exe' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n"));
        return 9009;
    }
    std::vector<QByteArray> storage{QByteArray("wg")};
    for (const QString &argument : arguments) storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage) argv.push_back(item.data());
    argv.push_back(nullptr);
    ::execv(wg.toLocal8Bit().constData(), argv.data());
    writeErr(QStringLiteral("vantrel-wintools: cannot run %1\r\n").arg(wg));
    return 1;
}

}  // namespace vantrel::wintools
