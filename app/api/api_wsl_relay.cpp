// The development relay: when the development backend lives inside the Windows Subsystem
// for Linux and Windows cannot reach it, a small Python program started there forwards
// 127.0.0.1:<relay port> to it. Only plain-HTTP primaries use it.

#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "app/api/api_transport_state.h"
#include "app/foundation/async_event.h"
#include "app/foundation/operation.h"
#include "platform/detached_child.h"
#include "platform/tool_resolution.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The file name of the relay program in the temporary directory. The same name is reused on every
// start.
const QString kRelayScriptName = u"corlix_wsl_backend_relay.py"_s;

// The system temporary directory as Windows path text.
QString temporaryDirectory() {
    // TMP is tried first, then TEMP, and only then Qt's temporary path with Windows separators.
    for (const char *name : {"TMP", "TEMP"}) {
        if (const auto value = presentEnvironmentValue(name)) return *value;
    }
    return QDir::toNativeSeparators(QDir::tempPath());
}

// The script path as the Linux side sees it.
QString linuxPathOf(QString windowsPath) {
    windowsPath.replace(u'\\', u'/');
    const qsizetype drive = windowsPath.indexOf(u"C:/"_s);
    if (drive >= 0) windowsPath.replace(drive, 3, u"/mnt/c/"_s);
    return windowsPath;
}

quint16 remotePortOf(const QUrl &primary) {
    return static_cast<quint16>(primary.port(primary.scheme() == u"https"_s ? 443 : 80));
}

QStringList relayArguments(const QString &scriptPath, const QUrl &primary, quint16 listenPort) {
    const QString command = u"exec python3 \""_s + linuxPathOf(scriptPath) + u"\" "_s + primary.host() + u' ' +
                            QString::number(remotePortOf(primary)) + u' ' + QString::number(listenPort);
    return {u"bash"_s, u"-lc"_s, command};
}

QString writeRelayScript() {
    const QString directory = temporaryDirectory();
    // The directory is created only when missing. A failure to create it, or to write the file,
    // throws, and _startWslRelay logs that.
    if (!windowsDirectoryExists(directory) && !createWindowsDirectory(directory)) {
        throw std::runtime_error("cannot create directory " + directory.toStdString());
    }
    const QString path = windowsJoin(directory, kRelayScriptName);
    if (!writeWindowsFile(path, CorlixApi::Transport::_wslRelayScript())) throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// The relay outlives every request, and often the application: it gets none of the
// application's descriptors. Its output is discarded and only its exit is logged.
QProcess *spawnRelay(const QStringList &arguments, const std::shared_ptr<AsyncEvent> &settled) {
    // The process has no parent. It deletes itself after it finishes, or after it fails to start.
    auto *process = new QProcess;
    process->setProgram(resolveProgram(u"wsl.exe"_s));
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    prepareDetachedChild(*process);
    QObject::connect(process, &QProcess::finished, process, [process](int exitCode) {
        startDetached(u"wsl relay exit log"_s, CorlixApi::Transport::_authLog(u"WSL relay exited code="_s + QString::number(exitCode)));
        process->deleteLater();
    });
    // `settled` is set on start or on FailedToStart only. Other process errors leave it unset.
    QObject::connect(process, &QProcess::started, settled.get(), &AsyncEvent::set);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, settled](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        settled->set();
        process->deleteLater();
    });
    process->start();
    // Stored as a QPointer so that a process which deleted itself shows up as null to
    // _endWslRelays.
    apiTransportState().wslRelayProcesses.append(process);
    return process;
}

// Writes the relay program, starts it and waits until it listens; throws when it cannot start.
QCoro::Task<std::optional<QUrl>> spawnRelayAndWait(QUrl primary, QUrl relay) {
    const QString scriptPath = writeRelayScript();
    const auto settled = AsyncEvent::create();
    QProcess *process = spawnRelay(relayArguments(scriptPath, primary, static_cast<quint16>(relay.port())), settled);
    const QPointer<QProcess> watched(process);
    // Waits with no time limit, relying on `started` or FailedToStart to fire.
    co_await settled->wait();
    // A null pointer means the process was already deleted after FailedToStart. NotRunning covers
    // a process that stopped before this check.
    if (!watched || watched->state() == QProcess::NotRunning) {
        throw std::runtime_error((watched ? watched->errorString() : u"wsl.exe did not start"_s).toStdString());
    }
    co_await CorlixApi::Transport::_authLog(u"WSL relay spawned pid="_s + QString::number(watched ? watched->processId() : 0));
    // Gives the Python program time to bind its port before the probe.
    co_await QCoro::sleepFor(900ms);
    const bool listening = co_await CorlixApi::Transport::_canReachLocalRelay(static_cast<quint16>(relay.port()));
    // A relay that starts but does not listen yields no URI rather than an error. The URI is
    // remembered only once the port answers.
    if (!listening) co_return std::nullopt;
    apiTransportState().wslRelayUri = relay;
    co_return relay;
}

}  // namespace

QByteArray CorlixApi::Transport::_wslRelayScript() {
    QFile script(u":/vantrel/api/corlix_wsl_backend_relay.py"_s);
    // Reads the program from the Qt resources. An empty array comes back when the resource cannot
    // be opened.
    return script.open(QIODevice::ReadOnly) ? script.readAll() : QByteArray();
}

bool CorlixApi::Transport::_isWindowsDevBackend() {
    const QUrl primary(_primaryBaseUrl());
    if (!primary.isValid() || primary.host().isEmpty()) return false;
    // The relay is considered only when the primary's host is exactly the configured development
    // address.
    return primary.host() == ApiDeploymentSettings::current().devBackendAddress;
}

QCoro::Task<std::optional<QUrl>> CorlixApi::Transport::_preferredRelayUriIfNeeded() {
    if (!_isWindowsDevBackend()) co_return std::nullopt;
    // A reachable primary needs no relay, so the relay is set up only after a direct TCP probe
    // fails.
    const bool primaryReachable = co_await _canReachPrimaryTcp();
    if (primaryReachable) co_return std::nullopt;
    co_return co_await _ensureWslRelayUri();
}

QCoro::Task<std::optional<QUrl>> CorlixApi::Transport::_ensureWslRelayUri() {
    // A remembered relay is reused only after its port still answers.
    const std::optional<QUrl> known = apiTransportState().wslRelayUri;
    if (known) {
        const bool stillThere = co_await _canReachLocalRelay(static_cast<quint16>(known->port()));
        if (stillThere) co_return known;
    }
    const QUrl primary(_primaryBaseUrl());
    // Only plain-HTTP primaries with a host are relayed; any other primary returns no URI.
    if (primary.scheme() != u"http"_s || primary.host().isEmpty()) co_return std::nullopt;

    const quint16 port = ApiDeploymentSettings::current().relayPort;
    const QUrl relay(u"http://127.0.0.1:"_s + QString::number(port));
    // A relay may already listen, for example one left running by an earlier run of the
    // application, so it is adopted without a new start.
    const bool alreadyRunning = co_await _canReachLocalRelay(port);
    if (alreadyRunning) {
        apiTransportState().wslRelayUri = relay;
        co_return relay;
    }
    // Concurrent callers share one start. Outcomes are copied before co_return, which may
    // move from what it is given (QCoro 0.8).
    const std::shared_ptr<WslRelayStart> running = apiTransportState().wslRelayStart;
    // A start is already in progress, so this caller waits for it and returns its outcome instead
    // of spawning a second process.
    if (running) {
        co_await running->done->wait();
        const std::optional<QUrl> shared = running->outcome;
        co_return shared;
    }
    const auto start = std::make_shared<WslRelayStart>();
    start->done = AsyncEvent::create();
    apiTransportState().wslRelayStart = start;
    const std::optional<QUrl> outcome = co_await _startWslRelay(primary, relay);
    start->outcome = outcome;
    // A test scope may have reset the transport memory during the await, so the slot is cleared
    // only if it still holds this start.
    if (apiTransportState().wslRelayStart == start) apiTransportState().wslRelayStart.reset();
    // The outcome is stored before the event is set, so waiters resumed by it read the final
    // value.
    start->done->set();
    co_return outcome;
}

void CorlixApi::Transport::_endWslRelays() {
    constexpr int kEndWaitMs = 3000;
    // The list is emptied first, so each process is ended at most once. Entries already deleted or
    // stopped are skipped.
    for (const QPointer<QProcess> &relay : std::exchange(apiTransportState().wslRelayProcesses, {})) {
        if (relay && relay->state() != QProcess::NotRunning) endDetachedChild(*relay, kEndWaitMs);
    }
}

QCoro::Task<std::optional<QUrl>> CorlixApi::Transport::_startWslRelay(QUrl primary, QUrl relay) {
    // Any exception from writing or starting the relay is caught here, logged, and turned into no
    // URI.
    const Caught<std::optional<QUrl>> started = co_await catching(spawnRelayAndWait(primary, relay));
    if (started) co_return *started.value;
    co_await _authLog(u"WSL relay spawn error="_s + errorText(started.error));
    co_return std::nullopt;
}

}  // namespace vantrel
