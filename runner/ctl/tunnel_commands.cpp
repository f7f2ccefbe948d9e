/*
 * Runs the status, harden and tunnel commands, each ending through Output with done or a failure
 * code. status either hands over to watchStatus or takes one runtime snapshot. harden remembers
 * the client log's size, runs the start-up preparation and then prints only what was appended.
 * tunnel builds the default backend and connects from the managed configuration or disconnects.
 */
#include "runner/ctl/tunnel_commands.h"

#include "app/backend/runtime_status_json.h"
#include "app/backend/vpn_backend.h"
#include "app/backend/wireguard_windows_backend.h"
#include "app/core/startup.h"
#include "app/foundation/client_log.h"
#include "app/servers/config_store.h"
#include "platform/windows_path.h"
#include "runner/ctl/status_watch.h"

#include <QFile>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

qint64 clientLogSize() {
    return QFile(nativePath(kCorlixClientLogPath)).size();
}

QString clientLogFrom(qint64 offset) {
    QFile log(nativePath(kCorlixClientLogPath));
    // A log that cannot be opened or seeked gives empty text, so harden then prints no log lines.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset)) return {};
    return QString::fromUtf8(log.readAll());
}

// A failed backend result becomes Exit::Failed with the backend's message, or "failed" when it
// gave none.
int reported(const Output &out, const VpnBackendResult &result) {
    if (result.ok) return out.done();
    return out.fail(Exit::Failed, result.message.value_or(u"failed"_s));
}

}  // namespace

QCoro::Task<int> status(CtlArguments arguments, Output &out) {
    if (arguments.flag(u"--watch"_s)) {
        const int code = co_await watchStatus(out);
        co_return code;
    }
    const auto snapshot =
        co_await WireGuardRuntimeStatus::query(ConfigStore::managedConfigPath, WireGuardWindowsBackend::_resolveWireGuardExe());
    // The log summary, and whether the running tunnel blocks what goes around it.
    if (!out.json()) out.say(snapshot.describe() + u", leakProtection="_s + logFlag(snapshot.leakProtectionActive()));
    // In JSON mode the summary line is skipped, and the snapshot appears only in the final object.
    co_return out.done({{u"tunnel"_s, vantrelRuntimeStatusJson(snapshot)}});
}

QCoro::Task<int> harden(CtlArguments, Output &out) {
    // Taken before preparation runs: with a 4096-byte log, only what follows byte 4096 is echoed.
    const qint64 before = clientLogSize();
    const bool ready = co_await runStartupPreparation();
    for (const QString &line : clientLogFrom(before).split(u'\n', Qt::SkipEmptyParts)) out.say(line);
    out.say(u"drive C: is "_s + nativePath(u"C:\\"_s));
    // The log lines and the drive line are printed first, even when preparation failed.
    if (!ready) co_return out.fail(Exit::Failed, u"the state locations are not ready"_s);
    co_return out.done();
}

QCoro::Task<int> tunnel(CtlArguments arguments, Output &out) {
    // Extra words are joined in, so "tunnel up now" becomes "up now" and is refused as usage.
    const QString direction = arguments.positionals.join(u' ');
    if (direction != u"up"_s && direction != u"down"_s) co_return out.usage(u"tunnel takes up or down"_s);
    const auto backend = VpnBackend::createDefault();
    if (direction == u"up"_s) co_return reported(out, co_await backend->connect(ConfigStore::managedConfigPath));
    co_return reported(out, co_await backend->disconnect());
}

}  // namespace vantrel::ctl
