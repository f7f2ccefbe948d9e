#pragma once
// The Windows host, VantrelService.exe, under Wine for the suites both hosts share: registered
// in the test's prefix, started and stopped through the service control manager, its task
// run by the PowerShell double (tests/win32/powershell_double.cpp) that VantrelService finds
// where PowerShell lives, and the tunnel's pipe served by uapi_pipe_double.exe. Each host
// starts from an empty backend log and fresh doubles. Its callers: every program of the
// prefix runs as the prefix's one user, an administrator (local_request_probe.exe sends as
// one); a program outside Wine is one the service cannot map to any user.

#include "tests/integration/service/service_host.h"
#include "tests/integration/wine/wine_prefix.h"

#include <QProcess>

#include <memory>

namespace vantrel::test::wine {

// The files of the PowerShell double, as Windows path text.
QString powerShellFile(const QString &name);

class WineServiceHost final : public ServiceHost {
public:
    WineServiceHost();
    ~WineServiceHost() override;

    bool start(const std::optional<QString> &taskScript) override;
    int stop() override;
    bool running() override;
    QString nativePath(const QString &windowsPath) const override;
    QString directoryPath() const override;
    void setTaskExitCode(int code) override;
    void setTaskDelaySeconds(double seconds) override;
    QStringList taskCalls() const override;
    // The tunnel's pipe, served by uapi_pipe_double.exe while a tunnel is set.
    void setTunnel(const std::optional<QByteArray> &uapiAnswer) override;
    std::optional<QByteArray> exchangeAs(Asker asker, const QByteArray &request, int timeoutMs) override;
    void handTo(const QString &windowsPath, Asker asker) override;

    // Every command line the double was started with.
    QStringList taskCommandLines() const;
    // What the service control manager reported during the last stop().
    const QList<ServiceState> &stopStates() const { return _stopStates; }

private:
    QString _taskScript;
    bool _mayRun = false;
    QList<ServiceState> _stopStates;
    std::unique_ptr<QProcess> _tunnelPipe;
};

extern const ServiceHostKind kWineServiceHost;

}  // namespace vantrel::test::wine
