#pragma once
// The Wine prefix that in_wine_prefix.sh prepared for this test process (WINEPREFIX, its
// wine loader and log in the environment), as the C++ tests use it. A wine command's output
// goes to the prefix's log, never to a pipe: Wine's own processes keep inherited output open.

#include <QString>
#include <QStringList>

namespace vantrel::test::wine {

using namespace Qt::StringLiterals;

// The installed layout, as Windows path text (wine_prefix.sh installs it).
inline const QString kProductDirectory = u"C:\\Program Files\\Vantrel"_s;
inline const QString kServiceProgram = kProductDirectory + u"\\VantrelService.exe"_s;
inline const QString kDefaultTaskScript = kProductDirectory + u"\\tools\\vantrel_vpn_task.ps1"_s;
inline const QString kTestDirectory = u"C:\\vantrel-test"_s;
inline const QString kPowerShellDirectory = u"C:\\windows\\system32\\WindowsPowerShell\\v1.0"_s;
inline const QString kServiceName = u"VantrelService"_s;

// Native path of Windows path text on the prefix's drive C:.
QString nativePath(const QString &windowsPath);

// Runs wine with `arguments` and waits for it; its exit code, -1 when it did not end in time.
int run(const QStringList &arguments, int timeoutMs = 60000);

// Runs a probe of the test directory (service_control.exe, task_run_probe.exe, ...) with a
// result file as its first argument, and returns the lines of that file.
QStringList runProbe(const QString &program, const QStringList &arguments, int timeoutMs = 60000);

// A service's status as service_control.exe reports it, one line per change seen:
// "<ms> <state> exit=<code> checkpoint=<n> wait=<hint>", or "error=<n>".
struct ServiceState {
    qint64 atMs = -1;
    QString state;  // "running", "stopped", "start_pending", "stop_pending", "other"; empty on error
    int exitCode = -1;
    QString line;
};
QList<ServiceState> controlService(const QString &command, const QString &service = kServiceName);

}  // namespace vantrel::test::wine
