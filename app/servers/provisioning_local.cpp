// Provisioning from what is already on the machine: the stored configuration reused when
// the service cannot deliver, the developer's local files, and the one way every
// provisioned text is written.

#include "app/foundation/client_log.h"
#include "app/servers/endpoint_checks.h"
#include "app/servers/local_config_candidates.h"
#include "app/servers/provisioning_state.h"
#include "platform/windows_files.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// An absent text and a whitespace-only text both count as nothing stored.
bool blank(const std::optional<QString> &text) {
    return !text || text->trimmed().isEmpty();
}

// A cache write that may fail without failing provisioning: its error lands in the log.
QCoro::Task<> tolerated(QCoro::Task<> write, QString skippedLine) {
    const Caught<void> written = co_await catching(std::move(write));
    // The error text is appended to the caller's prefix, so each log line ends with the failure.
    if (!written) co_await appendCorlixClientLog(skippedLine + errorText(written.error));
}

// The server's own cached base file, else the base file (which falls back to the managed one).
QCoro::Task<std::optional<QString>> storedConfigFor(ServerLocation server) {
    ConfigStore store;
    // Runs before any read, so the reads below see whatever seeding puts into the base file.
    co_await store.ensureBaseSeededFromManagedIfMissing();
    std::optional<QString> stored;
    // Automatic choice has no per-server cache, so only the shared base file is read for it.
    if (!server.autoMode) stored = co_await store.readBaseConfigForServer(server.id);
    if (blank(stored)) stored = co_await store.readBaseConfig();
    co_return stored;
}

QCoro::Task<> refreshCaches(QString text, ServerLocation server) {
    ConfigStore store;
    co_await store.writeBaseConfig(text);
    if (!server.autoMode) co_await store.writeBaseConfigForServer(server.id, text);
}

}  // namespace

bool ProvisioningState::_accepts(const ServerLocation &server, const QString &text) const {
    const QList<ServerLocation> &servers = _catalogue.servers();
    // Both checks must pass: the text must look like a supported server of the catalogue and must
    // match the requested server.
    return _configLooksLikeSupportedLocalServer(text, servers) && _configMatchesServer(server, text, servers);
}

QCoro::Task<> ProvisioningState::_writeProvisionedConfig(QString text, ServerLocation server) {
    ConfigStore store;
    // The managed write is not caught, so its failure reaches the caller; the two cache writes
    // after it only log their failures.
    co_await store.writeManagedConfig(_splitTunnel._buildManagedConfigFromBase(text));
    const QString baseSkipped = u"config write skipped path="_s + ConfigStore::baseConfigPath + u" kind=base-root error="_s;
    co_await tolerated(store.writeBaseConfig(text), baseSkipped);
    // Automatic choice keeps no per-server cache.
    if (server.autoMode) co_return;
    const QString serverSkipped = u"config write skipped kind=server-cache server="_s + server.id + u" error="_s;
    co_await tolerated(store.writeBaseConfigForServer(server.id, text), serverSkipped);
}

QCoro::Task<bool> ProvisioningState::_reuseExistingProvisionedConfig(QString message, ServerLocation server, bool interactive) {
    // Guards every use of members after an await, since the object may be destroyed while
    // suspended.
    QPointer<ProvisioningState> self(this);
    ConfigStore store;
    const Caught<std::optional<QString>> found = co_await catching(storedConfigFor(server));
    // A store that throws is logged and answered as "nothing reused".
    if (!found) {
        co_await appendCorlixClientLog(u"local config fallback failed: "_s + errorText(found.error));
        co_return false;
    }
    // self is checked before _accepts, which reads the catalogue member.
    if (!self || blank(*found.value)) co_return false;
    const QString text = normalizeProvisionedEndpoint(**found.value);
    // A stored text that fails the endpoint checks is never reused, however recent it is.
    if (!_accepts(server, text)) co_return false;

    // Only a failed managed write aborts; a failed cache refresh below is logged and the reuse
    // still counts.
    const Caught<void> written = co_await catching(store.writeManagedConfig(_splitTunnel._buildManagedConfigFromBase(text)));
    if (!written) {
        co_await appendCorlixClientLog(u"local config fallback failed: "_s + errorText(written.error));
        co_return false;
    }
    const Caught<void> cached = co_await catching(refreshCaches(text, server));
    if (!cached)
        co_await appendCorlixClientLog(u"local config fallback cache refresh skipped server="_s + server.id + u" error="_s +
                                       errorText(cached.error));
    // message is the fetch error that led to this fallback.
    co_await appendCorlixClientLog(u"ensure config fetch failed; using existing local config: "_s + message);
    if (interactive && self && _context.alive()) _context.toast(u"Использую сохранённый VPN-конфиг."_s);
    co_return true;
}

QCoro::Task<ProvisionedConfigResult> ProvisioningState::_provisionFromKeptConfig(ServerLocation server) {
    QPointer<ProvisioningState> self(this);
    // Every refusal, including a failed write, answers this same kNoKeptConfig result.
    const ProvisionedConfigResult none{false, ProvisionedConfigResult::kNoKeptConfig, std::nullopt};
    if (server.autoMode) co_return none;
    ConfigStore store;
    const Caught<std::optional<QString>> kept = co_await catching(store.readBaseConfigForServer(server.id));
    if (!self || !kept || blank(*kept.value)) co_return none;
    const QString text = normalizeProvisionedEndpoint(**kept.value);
    if (!_accepts(server, text)) co_return none;
    // Write errors are caught here and logged with ok=false, so this road never throws.
    const Caught<void> written = co_await catching(_writeProvisionedConfig(text, server));
    const bool ok = bool(written);
    const QString line =
        u"ensure config kept server="_s + server.id + u" ok="_s + logFlag(ok) + (ok ? QString() : u" error="_s + errorText(written.error));
    co_await appendCorlixClientLog(line);
    if (!ok) co_return none;
    co_return ProvisionedConfigResult{true, std::nullopt, server};
}

QCoro::Task<std::optional<_LocalConfigCandidate>> ProvisioningState::_findPreferredLocalConfig(ServerLocation server) {
    // The candidate list is rebuilt on every call, and the first readable, non-empty, accepted
    // file wins in list order.
    for (const QString &path : _preferredLocalConfigCandidates()) {
        if (!windowsFileExists(path)) continue;
        // A file that exists but cannot be read is skipped rather than failing the search.
        const std::optional<QByteArray> bytes = readWindowsFile(path);
        if (!bytes) continue;
        // Normalised before acceptance, so the checks see the same text that will be written.
        const QString text = normalizeProvisionedEndpoint(QString::fromUtf8(*bytes));
        if (!text.trimmed().isEmpty() && _accepts(server, text)) co_return _LocalConfigCandidate{path, text};
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ProvisioningState::_repairProvisionedConfigFromPreferredDevSource(bool showToast,
                                                                                    std::optional<ServerLocation> serverOverride) {
    QPointer<ProvisioningState> self(this);
    // Without an override the catalogue's current selection is used.
    const ServerLocation server = serverOverride.value_or(_catalogue.selectedServer());
    ConfigStore store;
    co_await store.ensureBaseSeededFromManagedIfMissing();
    // A failed base read is treated like a missing base.
    const Caught<std::optional<QString>> read = co_await catching(store.readBaseConfig());
    if (!self) co_return false;
    const std::optional<QString> base = read ? *read.value : std::nullopt;
    if (!blank(base)) {
        const QString normalised = normalizeProvisionedEndpoint(*base);
        if (_accepts(server, normalised)) {
            // An accepted base is rewritten only when normalising changed it; otherwise nothing is
            // written, the managed file is not rebuilt, and true is returned.
            if (normalised != *base) co_await _writeProvisionedConfig(normalised, server);
            co_return true;
        }
    }
    // Local files are searched only when the base is missing, blank or rejected.
    const std::optional<_LocalConfigCandidate> candidate = co_await _findPreferredLocalConfig(server);
    if (!self || !candidate || candidate->text.trimmed().isEmpty()) co_return false;
    // Unlike the kept-config road, this write is not caught; its failure propagates to the caller.
    co_await _writeProvisionedConfig(candidate->text, server);
    if (showToast && self && _context.alive()) _context.toast(u"CorlixDev1 конфиг восстановлен из "_s + candidate->path);
    co_return true;
}

}  // namespace vantrel
