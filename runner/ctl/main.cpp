// vantrelctl: the client's command-line front end over the same code as the window.
//   vantrelctl harden    harden the state locations as start-up does, print the client log lines

#include "app/core/client_log.h"
#include "app/core/startup.h"
#include "platform/windows_env.h"
#include "platform/windows_path.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QMap>

#include <cstdio>
#include <functional>

namespace {

using namespace vantrel;
using Command = std::function<QCoro::Task<int>(const QStringList &arguments)>;

qint64 clientLogSize() {
    return QFile(nativePath(kCorlixClientLogPath)).size();
}

void printClientLogFrom(qint64 offset) {
    QFile log(nativePath(kCorlixClientLogPath));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset)) return;
    std::fputs(log.readAll().constData(), stdout);
}

QCoro::Task<int> harden(const QStringList &) {
    const qint64 before = clientLogSize();
    co_await appendCorlixClientLog(QStringLiteral("main start build=") + QLatin1String(kCorlixBuildTag));
    const bool ready = co_await ensureWindowsStartupReady();
    co_await appendCorlixClientLog(QStringLiteral("main startupReady=") + (ready ? QStringLiteral("true") : QStringLiteral("false")));
    printClientLogFrom(before);
    std::printf("drive C: is %s\n", qPrintable(nativePath(QStringLiteral("C:\\"))));
    co_return ready ? 0 : 1;
}

const QMap<QString, Command> &commands() {
    static const QMap<QString, Command> table{{QStringLiteral("harden"), harden}};
    return table;
}

int usage() {
    std::fprintf(stderr, "usage: vantrelctl <%s>\n", qPrintable(commands().keys().join(QLatin1Char('|'))));
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    applyWindowsEnvironmentDefaults();
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || !commands().contains(arguments.first())) return usage();
    const Command command = commands().value(arguments.takeFirst());
    return QCoro::waitFor(command(arguments));
}
