// The backend's shared steps: creation, wireguard.exe lookup, running a command, the
// elevation test, preparing the configuration for the service and the two service waits.

#include "app/backend/wireguard_windows_backend.h"

#include "app/backend/backend_log.h"
#include "app/backend/vantrel_service_status.h"
#include "app/backend/vantrel_system_service_client.h"
#include "app/backend/wireguard_runtime_status.h"
#include "app/foundation/process_elevation.h"
#include "app/state/windows_local_security.h"
#include "platform/product_constants.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"
#include "service/protocol/caller_requests.h"

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace {

// What cmd.exe reports for a program it cannot find.
constexpr int kInterpreterCommandNotFound = 9009;

// Builds the wireguard.exe paths to try, in order. First come the two Program Files roots read
// from the environment, trimmed; a variable with no value adds nothing. Then come the two usual
// fixed paths. A repeated path does no harm, because _resolveWireGuardExe stops at the first one
// that exists.
QStringList installedWireGuardCandidates() {
    QStringList candidates;
    for (const char *variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
        if (const auto root = presentEnvironmentValue(variable)) candidates << root->trimmed() + u"\\WireGuard\\wireguard.exe"_s;
    }
    candidates << u"C:\\Program Files\\WireGuard\\wireguard.exe"_s << u"C:\\Program Files (x86)\\WireGuard\\wireguard.exe"_s;
    return candidates;
}

// A request with throughShell set runs through the command interpreter. If it never starts, _run
// replaces its result with the interpreter's own not-found result.
ProcessRequest shellRequest(const QString &executable, const QStringList &arguments) {
    ProcessRequest request;
    request.program = executable;
    request.arguments = arguments;
    request.throughShell = true;
    return request;
}

// Gives the result cmd.exe gives for an unknown program: exit code 9009 and the interpreter's
// wording with the name filled in. For example, "sc" yields "'sc' is not recognized as an internal
// or external command…". This way a process that never started looks the same in the log as a real
// interpreter miss.
ProcessResult commandNotFound(const QString &executable) {
    return ProcessResult::exited(
        kInterpreterCommandNotFound, QString(),
        u"'%1' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n"_s.arg(executable));
}

// Builds `sc <verb> <tunnel service>`; for example, "queryex" gives {queryex, service name}.
QStringList serviceArguments(const QString &verb) {
    return {verb, QString::fromLatin1(product::kTunnelServiceName)};
}

// sc takes "start=" and the type as separate arguments: {config, name, start=, demand}.
QStringList startTypeArguments(const QString &type) {
    return {u"config"_s, QString::fromLatin1(product::kTunnelServiceName), u"start="_s, type};
}

// Joins both streams with a newline, so RUNNING or STOPPED is found whichever stream sc wrote it
// to.
QString outputOf(const ProcessResult &result) {
    return result.standardOutput + u'\n' + result.standardError;
}

}  // namespace

// _configPath stays empty until connect sets it. Until then, _snapshot falls back to the managed
// configuration path.
WireGuardWindowsBackend::WireGuardWindowsBackend(QString tunnelName, QString wireGuardExePath, std::shared_ptr<BackendClock> clock)
    : _tunnelName(std::move(tunnelName)), _wireGuardExePath(std::move(wireGuardExePath)), _clock(std::move(clock)) {}

// Uses the product tunnel name, the resolved wireguard.exe and the constructor's default clock.
std::unique_ptr<VpnBackend> VpnBackend::createDefault() {
    return std::make_unique<WireGuardWindowsBackend>(QString::fromLatin1(product::kTunnelName),
                                                     WireGuardWindowsBackend::_resolveWireGuardExe());
}

// Returns the first candidate that exists on disk. If none exists, it returns the bare name and
// leaves the search to the interpreter, so a missing WireGuard then surfaces as exit code 9009
// from _run.
QString WireGuardWindowsBackend::_resolveWireGuardExe() {
    for (const QString &candidate : installedWireGuardCandidates()) {
        if (windowsFileExists(candidate)) return candidate;
    }
    return u"wireguard.exe"_s;
}

// Copies the exe path, the configuration path (the managed one if connect has not run yet) and the
// clock. HandshakeWait starts empty and installStarted starts at 0; _connectSteps fills both
// later.
WireGuardWindowsBackend::Operation WireGuardWindowsBackend::_snapshot() const {
    return Operation{_wireGuardExePath, _configPath.value_or(kCorlixManagedConfigPath), _clock, {}};
}

QString WireGuardWindowsBackend::_serviceName() {
    return QString::fromLatin1(product::kTunnelServiceName);
}

QString WireGuardWindowsBackend::_serviceUnreachableMessage() {
    return vantrelServiceUnreachableMessage();
}

// Only HTTP 403 counts as a refusal. A 403 carrying the tunnel-held message means another user's
// tunnel is up; any other 403 means the configuration was not the caller's own. Any other status
// gives nullopt, and the caller handles the reply its own way.
std::optional<QString> WireGuardWindowsBackend::_refusedCallerMessage(const internal::VantrelSystemServiceResponse &reply) {
    if (reply.httpStatus != 403) return std::nullopt;
    if (reply.message == QLatin1String(service::kTunnelHeldMessage)) {
        return u"VPN на этом компьютере сейчас включён у другого пользователя. Vantrel не может отключить или заменить чужое подключение."_s;
    }
    return u"Системный компонент Vantrel не принял запрос: подключить можно только свою конфигурацию VPN. Попробуй подключиться ещё раз."_s;
}

// Copies both values into locals before the first suspension, so the coroutine never reads the
// backend afterwards. Any exception from the query counts as not connected.
QCoro::Task<bool> WireGuardWindowsBackend::isConnected() {
    const QString configPath = _configPath.value_or(kCorlixManagedConfigPath);
    const QString exe = _wireGuardExePath;
    try {
        const WireGuardRuntimeStatus status = co_await WireGuardRuntimeStatus::query(configPath, exe);
        co_return status.isReallyConnected();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<TunnelHealth>> WireGuardWindowsBackend::tunnelHealth() {
    const std::optional<TunnelHealth> health = co_await internal::VantrelSystemServiceClient().health();
    co_return health;
}

// Has no time-out. A request that never started becomes the 9009 result; a started one is returned
// unchanged, whatever its exit code.
QCoro::Task<ProcessResult> WireGuardWindowsBackend::_run(QString executable, QStringList arguments) {
    ProcessResult result = co_await ProcessRunner::current().run(shellRequest(executable, arguments));
    if (!result.started) co_return commandNotFound(executable);
    co_return result;
}

// "demand" keeps the service from starting at boot. keepTunnelAcrossRestarts can switch it to
// "auto".
QCoro::Task<ProcessResult> WireGuardWindowsBackend::_setTunnelServiceManualStart() {
    co_return co_await _setTunnelServiceStartType(u"demand"_s);
}

QCoro::Task<ProcessResult> WireGuardWindowsBackend::_setTunnelServiceStartType(QString type) {
    co_return co_await _run(u"sc"_s, startTypeArguments(type));
}

QCoro::Task<ProcessResult> WireGuardWindowsBackend::_runSc(QString verb) {
    co_return co_await _run(u"sc"_s, serviceArguments(verb));
}

// Passes verb and value as two arguments, for example /installtunnelservice with a config path, or
// /uninstalltunnelservice with the tunnel name.
QCoro::Task<ProcessResult> WireGuardWindowsBackend::_runWireGuard(QString wireGuardExe, QString verb, QString value) {
    co_return co_await _run(wireGuardExe, QStringList(verb) << value);
}

void WireGuardWindowsBackend::log(const QString &text) {
    appendBackendLog(text);
}

// Queried anew on every call; nothing is cached.
QCoro::Task<bool> WireGuardWindowsBackend::isAdmin() {
    co_return co_await isWindowsProcessElevated();
}

// The same grants as the start-up hardening of the shared configuration: the tunnel
// service (local system) and every signed-in user can read the file.
QCoro::Task<> WireGuardWindowsBackend::prepareConfigForService(QString configPath) {
    // Sets the directory's grants first, then the file's. Any exception is swallowed, so a failed
    // grant never stops connect; the existence check that follows in _connectSteps still catches a
    // missing file.
    try {
        co_await WindowsLocalSecurity::prepareSharedConfigDirectory(windowsParent(configPath));
        co_await WindowsLocalSecurity::prepareSharedConfigFile(configPath);
    } catch (...) {}
}

// Requires exit code 0 and RUNNING in either stream. A nonzero code counts as not running,
// whatever the text says.
bool WireGuardWindowsBackend::_reportsRunning(const ProcessResult &queryex) {
    return queryex.exitCode == 0 && outputOf(queryex).contains(u"RUNNING"_s);
}

// Queries first and sleeps 250 ms after each miss. With the default of 60 loops, that is about 15
// s of sleeping plus the sc calls. Returns true at the first RUNNING answer.
QCoro::Task<bool> WireGuardWindowsBackend::waitRunning(std::shared_ptr<BackendClock> clock, int loops) {
    for (int i = 0; i < loops; ++i) {
        const ProcessResult result = co_await _runSc(u"queryex"_s);
        log(commandLogText(u"queryex(connect)["_s + QString::number(i) + u']', result));
        if (_reportsRunning(result)) co_return true;
        co_await clock->sleep(250ms);
    }
    co_return false;
}

QCoro::Task<bool> WireGuardWindowsBackend::waitStopped(std::shared_ptr<BackendClock> clock, int loops) {
    for (int i = 0; i < loops; ++i) {
        const ProcessResult result = co_await _runSc(u"queryex"_s);
        log(commandLogText(u"queryex["_s + QString::number(i) + u']', result));
        // A nonzero exit code also counts as stopped, so an `sc queryex` that fails (for example,
        // once the service has been uninstalled) ends the wait. With 40 loops, the wait is about
        // 10 s of sleeping.
        if (result.exitCode != 0 || outputOf(result).contains(u"STOPPED"_s)) co_return true;
        co_await clock->sleep(250ms);
    }
    co_return false;
}

}  // namespace vantrel
