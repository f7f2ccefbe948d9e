#include "tests/integration/wine/wine_prefix.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace vantrel::test::wine {

QString nativePath(const QString &windowsPath) {
    QString rest = windowsPath.mid(2);  // after "C:"
    return qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/drive_c") + rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

int run(const QStringList &arguments, int timeoutMs) {
    QProcess wine;
    const QString log = qEnvironmentVariable("WINE_LOG");
    wine.setStandardOutputFile(log, QIODevice::Append);
    wine.setStandardErrorFile(log, QIODevice::Append);
    wine.setStandardInputFile(QProcess::nullDevice());
    wine.start(qEnvironmentVariable("VANTREL_WINE"), arguments);
    if (!wine.waitForFinished(timeoutMs)) {
        wine.kill();
        wine.waitForFinished(2000);
        return -1;
    }
    return wine.exitStatus() == QProcess::NormalExit ? wine.exitCode() : -1;
}

QStringList runProbe(const QString &program, const QStringList &arguments, int timeoutMs) {
    const QString result = kTestDirectory + QStringLiteral("\\") + program + QStringLiteral(".txt");
    QFile::remove(nativePath(result));
    run(QStringList{kTestDirectory + QStringLiteral("\\") + program, result} + arguments, timeoutMs);
    QFile file(nativePath(result));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<ServiceState> controlService(const QString &command, const QString &service) {
    static const QRegularExpression kLine(QStringLiteral(R"(^(\d+) (\w+) exit=(\d+) )"));
    QList<ServiceState> states;
    for (const QString &line : runProbe(QStringLiteral("service_control.exe"), {command, service})) {
        ServiceState state;
        state.line = line;
        if (const auto match = kLine.match(line); match.hasMatch()) {
            state.atMs = match.captured(1).toLongLong();
            state.state = match.captured(2);
            state.exitCode = match.captured(3).toInt();
        }
        states.append(state);
    }
    return states;
}

}  // namespace vantrel::test::wine
