// Adapter clean-up: WireGuard for Windows owns the adapter's teardown, so the backend
// touches nothing and only waits until the adapter, its default route and its addresses
// are gone. The tunnel service's process is looked up for the log, never ended.

#include "app/backend/backend_log.h"
#include "app/backend/backend_scripts.h"
#include "app/backend/script_placeholders.h"
#include "app/backend/wireguard_windows_backend.h"
#include "app/foundation/client_log.h"
#include "platform/product_constants.h"

#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace {

constexpr int kAdapterChecks = 16;

// Started directly: the command interpreter would cut the script at its first line break.
QCoro::Task<ProcessResult> runPowerShell(QString script) {
    const QStringList arguments{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"RemoteSigned"_s, u"-Command"_s, script};
    co_return co_await ProcessRunner::current().run(ProcessRequest::direct(u"powershell"_s, arguments));
}

QString servicePidScript() {
    return vantrelFillScriptPlaceholder(QString::fromUtf8(backend_scripts::kServicePidScript),
                                        QString::fromLatin1(backend_scripts::kServicePlaceholder),
                                        QString::fromLatin1(product::kTunnelServiceName));
}

QString trimmedOutput(const ProcessResult &result) {
    return (result.standardOutput + u'\n' + result.standardError).trimmed();
}

// Only a script that reported on the adapter can say it is gone; no output (or only an
// error) says nothing.
bool adapterGone(const QString &state) {
    const QString lower = state.toLower();
    static const QRegularExpression adapterLine(u"^\\s*adapter="_s, QRegularExpression::MultilineOption);
    return lower.contains(adapterLine) && !lower.contains(u"adapter=up"_s) && !lower.contains(u"route=present"_s) &&
           !lower.contains(u"ip=present"_s);
}

}  // namespace

ProcessResult WireGuardWindowsBackend::_cleanupLingeringAdapter(bool elevated) {
    return ProcessResult::exited(0, u"adapter cleanup skipped; WireGuard service owns teardown; elevated="_s + logFlag(elevated));
}

QCoro::Task<bool> WireGuardWindowsBackend::_waitForAdapterCleanup(std::shared_ptr<BackendClock> clock) {
    for (int i = 0; i < kAdapterChecks; ++i) {
        if (i > 0) co_await clock->sleep(350ms);
        const QString state = co_await _queryAdapterState();
        log(u"adapter-state["_s + QString::number(i) + u"] "_s + flattenBackendOutput(state));
        if (adapterGone(state)) co_return true;
    }
    co_return false;
}

QString WireGuardWindowsBackend::_adapterStateScript() {
    return QString::fromUtf8(backend_scripts::kAdapterStateScript)
        .replace(QString::fromLatin1(backend_scripts::kTunnelPlaceholder), QString::fromLatin1(product::kTunnelName));
}

QCoro::Task<QString> WireGuardWindowsBackend::_queryAdapterState() {
    co_return trimmedOutput(co_await runPowerShell(_adapterStateScript()));
}

QCoro::Task<std::optional<qint64>> WireGuardWindowsBackend::_queryServicePid() {
    const QString text = trimmedOutput(co_await runPowerShell(servicePidScript()));
    bool parsed = false;
    const qint64 pid = text.toLongLong(&parsed);
    co_return parsed ? std::optional<qint64>(pid) : std::nullopt;
}

QCoro::Task<> WireGuardWindowsBackend::_forceKillServicePid() {
    const std::optional<qint64> pid = co_await _queryServicePid();
    log(u"service pid="_s + (pid ? QString::number(*pid) : u"none"_s) + u"; taskkill skipped by safety policy"_s);
}

}  // namespace vantrel
