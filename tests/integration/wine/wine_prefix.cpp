/*
 * Drives the test's Wine prefix from the host side. Windows path text is mapped to native paths
 * under the prefix's drive_c, and wine commands run with their output appended to the WINE_LOG
 * file. runProbe builds on run: it removes the old result file, starts a probe with the result
 * path as its first argument, and reads back the lines the probe wrote. controlService builds on
 * runProbe to parse service_control.exe's lines into ServiceState values.
 */
#include "tests/integration/wine/wine_prefix.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace vantrel::test::wine {

using namespace Qt::StringLiterals;

QString nativePath(const QString &windowsPath) {
    // mid(2) drops the first two characters whatever the drive letter is, so
    // "C:\\vantrel-test\\a.txt" becomes "$WINEPREFIX/drive_c/vantrel-test/a.txt".
    QString rest = windowsPath.mid(2);  // after "C:"
    return qEnvironmentVariable("WINEPREFIX") + u"/drive_c"_s + rest.replace(u'\\', u'/');
}

int run(const QStringList &arguments, int timeoutMs) {
    QProcess wine;
    const QString log = qEnvironmentVariable("WINE_LOG");
    wine.setStandardOutputFile(log, QIODevice::Append);
    wine.setStandardErrorFile(log, QIODevice::Append);
    wine.setStandardInputFile(QProcess::nullDevice());
    wine.start(qEnvironmentVariable("VANTREL_WINE"), arguments);
    // On timeout the process is killed and given up to 2 s to end; a timeout and a crash both give
    // -1.
    if (!wine.waitForFinished(timeoutMs)) {
        wine.kill();
        wine.waitForFinished(2000);
        return -1;
    }
    return wine.exitStatus() == QProcess::NormalExit ? wine.exitCode() : -1;
}

QStringList runProbe(const QString &program, const QStringList &arguments, int timeoutMs) {
    const QString result = kTestDirectory + u"\\"_s + program + u".txt"_s;
    // Removing the old result first means a probe that writes nothing gives an empty list rather
    // than an earlier run's lines; run's exit code is not checked.
    QFile::remove(nativePath(result));
    run(QStringList{kTestDirectory + u"\\"_s + program, result} + arguments, timeoutMs);
    QFile file(nativePath(result));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QList<ServiceState> controlService(const QString &command, const QString &service) {
    // "1234 running exit=0 checkpoint=0 wait=0" gives atMs 1234, state "running", exitCode 0; an
    // "error=5" line does not match and keeps -1, empty and -1, with only line set.
    static const QRegularExpression kLine(uR"(^(\d+) (\w+) exit=(\d+) )"_s);
    QList<ServiceState> states;
    for (const QString &line : runProbe(u"service_control.exe"_s, {command, service})) {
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
