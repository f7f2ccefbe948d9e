/*
 * Checks for WireGuard for Windows and installs it, running each step as a child process through
 * the current ProcessRunner. installWireGuardForWindows looks for winget first; without it, it
 * only opens the install page. With winget it runs the elevated PowerShell script, then judges
 * success by probing for wireguard.exe again.
 */
#include "app/backend/wireguard_install.h"

#include "app/backend/backend_deployment.h"
#include "app/backend/wireguard_install_script.h"
#include "app/backend/wireguard_windows_backend.h"
#include "platform/process_runner.h"
#include "platform/windows_files.h"

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// This is the resolver's answer when nothing was found at a full path; the comparison ignores
// case.
const QString kBareExe = u"wireguard.exe"_s;

// Started directly so that the multi-line script reaches PowerShell as one -Command argument.
ProcessRequest installRequest() {
    return ProcessRequest::direct(u"powershell"_s, {u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"RemoteSigned"_s, u"-Command"_s,
                                                    QString::fromUtf8(backend_scripts::kWireGuardInstallScript)});
}

WireGuardInstallResult failure(QString message) {
    return {false, std::move(message)};
}

// After the installer ran: only whether wireguard.exe is there now decides.
WireGuardInstallResult outcome(bool installed, const ProcessResult &installer) {
    if (installed) return {true, u"Системный компонент установлен."_s};
    // The installer's standard error, when there is any, becomes the detail of the message;
    // otherwise the user is told to check again.
    const QString errors = installer.standardError.trimmed();
    if (!errors.isEmpty()) return failure(u"Установка не завершилась: "_s + errors);
    return failure(u"Системный компонент пока не найден после установки. Нажми \"Проверить снова\"."_s);
}

}  // namespace

QString resolveWireGuardExePathShared() {
    return WireGuardWindowsBackend::_resolveWireGuardExe();
}

QCoro::Task<bool> isWingetAvailable() {
    const ProcessRequest request = ProcessRequest::viaShell(u"winget"_s, QStringList(u"--version"_s));
    const ProcessResult result = co_await ProcessRunner::current().run(request);
    // Not started, timed out, crashed or any nonzero exit code all answer false.
    co_return result.started && !result.timedOut && !result.crashed && result.exitCode == 0;
}

QCoro::Task<WireGuardInstallState> probeWireGuardInstall() {
    const QString path = resolveWireGuardExePathShared();
    WireGuardInstallState state;
    state.installed = path.toLower() != kBareExe && windowsFileExists(path);
    state.wingetAvailable = co_await isWingetAvailable();
    co_return state;
}

QCoro::Task<WireGuardInstallResult> installWireGuardForWindows() {
    const bool winget = co_await isWingetAvailable();
    if (!winget) {
        co_await openWireGuardInstallPage();
        co_return failure(u"winget не найден. Открыл страницу установки системного компонента в браузере."_s);
    }
    const ProcessResult installer = co_await ProcessRunner::current().run(installRequest());
    // Only a failed start is reported here; a nonzero exit still goes on to the probe.
    if (!installer.started) {
        co_return failure(u"Не удалось запустить установку системного компонента: "_s + installer.errorText);
    }
    const WireGuardInstallState after = co_await probeWireGuardInstall();
    co_return outcome(after.installed, installer);
}

QCoro::Task<> openWireGuardInstallPage() {
    const QString page = QString::fromUtf8(VANTREL_WIREGUARD_INSTALL_PAGE);
    // cmd's "start" hands the address to the browser and returns at once.
    const ProcessRequest request = ProcessRequest::viaShell(u"cmd"_s, QStringList{u"/c"_s, u"start"_s, QString(), page});
    co_await ProcessRunner::current().run(request);
}

}  // namespace vantrel
