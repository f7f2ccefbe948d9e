// Provisioning from the service: the interactive and the silent road, the device bootstrap
// with its one retry under a new device id, and the fetch with its log line.

#include "app/servers/provisioning_state.h"

#include "app/foundation/client_log.h"
#include "app/servers/endpoint_checks.h"
#include "app/state/device_id_store.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

ProvisionedConfigResult failed(std::optional<QString> message) {
    return {false, std::move(message), std::nullopt};
}

ProvisionedConfigResult succeeded(ServerLocation server) {
    return {true, std::nullopt, std::move(server)};
}

// Interactive work needs the shell on screen; the command line has no screen to leave.
class Owner {
public:
    // Holds the object through a QPointer, which becomes null when the object is destroyed;
    // alive() needs that object and a live shell, and is rechecked after each await.
    Owner(QObject *object, ShellContext &context) : _object(object), _context(context) {}
    bool alive() const { return _object && _context.alive(); }

private:
    QPointer<QObject> _object;
    ShellContext &_context;
};

// What an operation answers when the shell went away while it waited.
const QString kShellGone = u"shell closed"_s;

}  // namespace

ProvisioningState::ProvisioningState(ShellContext &context, CatalogueState &catalogue, SplitTunnelState &splitTunnel,
                                     ProvisioningHooks hooks, QObject *parent)
    : QObject(parent), _context(context), _catalogue(catalogue), _splitTunnel(splitTunnel), _hooks(std::move(hooks)) {}

QCoro::Task<ProvisionedConfigResult> ProvisioningState::_ensureProvisionedConfigInteractive(ServerLocation server) {
    const Owner owner(this, _context);
    const bool developer = _context.session.isQaSample();
    const QString start = u"ensure config interactive start token="_s + (developer ? u"dev"_s : u"real"_s) + u" server="_s + server.id;
    co_await appendCorlixClientLog(start);
    // A result without a message means the shell went away, and nothing is told.
    if (!owner.alive()) co_return failed(std::nullopt);
    if (!developer) {
        const ProvisionedConfigResult provisioned = co_await _provisionFromService(server);
        co_return provisioned;
    }

    // The developer session stops here: local files only, with a toast on success.
    const bool seeded = co_await _trySeedDevConfig(true, server);
    co_await appendCorlixClientLog(u"ensure config interactive dev result="_s + logFlag(seeded));
    if (seeded) co_return succeeded(server);
    if (!owner.alive()) co_return failed(std::nullopt);
    _context.toast(u"Тестовый локальный режим недоступен. Войди в аккаунт, чтобы получить VPN-конфигурацию с сервера."_s);
    co_return failed(ProvisionedConfigResult::kDevConfigUnavailable);
}

QCoro::Task<ProvisionedConfigResult> ProvisioningState::_provisionFromService(ServerLocation server) {
    const Owner owner(this, _context);
    const ApiResult<Json> bootstrap = co_await _bootstrapWithDeviceRetry(true);
    const QString bootstrapLine =
        u"ensure config bootstrap ok="_s + logFlag(bootstrap.ok) + u" message="_s + bootstrap.error.value_or(QString());
    co_await appendCorlixClientLog(bootstrapLine);
    if (!owner.alive()) co_return failed(std::nullopt);
    // A successful answer without data is handled as a failure.
    if (!bootstrap.ok || !bootstrap.data) {
        const FailedRequest failure{bootstrap.error, u"interactive_bootstrap"_s, u"Не удалось пройти bootstrap."_s};
        const ProvisionedConfigResult reused = co_await _reuseOrFail(failure, server);
        co_return reused;
    }

    // Usually answered from the id cached in the context by the bootstrap step, without touching
    // the store.
    const std::optional<QString> deviceId = co_await _ensureDeviceId();
    co_await appendCorlixClientLog(u"ensure config deviceId="_s + deviceId.value_or(u"null"_s));
    if (!owner.alive()) co_return failed(std::nullopt);
    if (!deviceId) {
        _context.toast(u"Не удалось получить device id."_s);
        co_return failed(ProvisionedConfigResult::kDeviceIdMissing);
    }
    _takePlanName(*bootstrap.data);
    // The hook may refuse the connect; no message is returned and nothing is told from here.
    if (!_hooks.ensureAdRewardForConnect()) co_return failed(std::nullopt);

    const QString source = u"interactive_config"_s;
    const ApiResult<WireGuardConfigResponse> fetched = co_await _fetchWireGuardConfigWithRecovery(*deviceId, server, source);
    if (!owner.alive()) co_return failed(std::nullopt);
    // An empty or whitespace-only configuration counts as a failure and goes to the reuse road.
    if (fetched.ok && fetched.data && !fetched.data->configText.trimmed().isEmpty()) {
        // The service may assign a different server than requested; that one is written and
        // returned.
        const ServerLocation assigned = _serverFromConfigResponse(*fetched.data, server);
        _hooks.cancelFreeAdSessionTimer();
        co_await _writeProvisionedConfig(normalizeProvisionedEndpoint(fetched.data->configText), assigned);
        co_return succeeded(assigned);
    }
    const FailedRequest failure{fetched.error, source, u"Не удалось получить конфиг с сервера."_s};
    const ProvisionedConfigResult reused = co_await _reuseOrFail(failure, server);
    co_return reused;
}

// After a failed request: the sign-out of an invalid session, else a stored configuration
// of the server, else the server's message (or the request's own text) told.
QCoro::Task<ProvisionedConfigResult> ProvisioningState::_reuseOrFail(FailedRequest failure, ServerLocation server) {
    const Owner owner(this, _context);
    // An invalid session is handled first, so no stored configuration is reused after a sign-out.
    const bool invalid = co_await _hooks.reactToApiError(failure.error, failure.source, true);
    if (invalid) co_return failed(ProvisionedConfigResult::kInvalidSession);
    if (!owner.alive()) co_return failed(std::nullopt);
    const bool reused = co_await _reuseExistingProvisionedConfig(failure.error.value_or(QString()), server, true);
    if (reused) co_return succeeded(server);
    // The server's message if there was one, else the request's own text.
    if (owner.alive()) _context.toast(failure.error.value_or(failure.otherwise));
    co_return failed(failure.error);
}

QCoro::Task<> ProvisioningState::_ensureProvisionedConfigSilently() {
    const Caught<void> done = co_await catching(_silently());
    (void)done;  // the silent road shows and throws nothing
}

QCoro::Task<> ProvisioningState::_silently() {
    const Owner owner(this, _context);
    if (_context.session.isQaSample()) {
        // _trySeedDevConfig runs this same repair, so when the repair fails it is attempted once
        // more without a toast.
        const bool repaired = co_await _repairProvisionedConfigFromPreferredDevSource(false);
        if (!owner.alive()) co_return;
        if (repaired) {
            co_await _reapplyModeToStoredConfig();
        } else {
            co_await _trySeedDevConfig(false);
        }
        co_return;
    }
    ConfigStore store;
    const bool managedExists = co_await store.hasManagedConfig();
    if (!owner.alive()) co_return;
    // The existing managed file is rebuilt with the current routing mode before any request, so it
    // matches the mode even if the fetch below fails.
    if (managedExists) co_await _reapplyModeToStoredConfig();
    if (!owner.alive()) co_return;

    const ApiResult<Json> bootstrap = co_await _bootstrapWithDeviceRetry(false);
    if (!owner.alive()) co_return;
    const QString bootstrapSource = u"silent_bootstrap"_s;
    // Called even after a successful bootstrap, with no error; userStarted=false means no
    // sign-out, only the note.
    const bool invalidBootstrap = co_await _hooks.reactToApiError(bootstrap.error, bootstrapSource, false);
    if (invalidBootstrap || !bootstrap.ok || !bootstrap.data || !owner.alive()) co_return;
    const std::optional<QString> deviceId = co_await _ensureDeviceId();
    if (!deviceId || !owner.alive()) co_return;
    _takePlanName(*bootstrap.data);

    const ServerLocation selected = _catalogue.selectedServer();
    // Automatic choice is recognised here by the id "auto", whereas the interactive fetch uses the
    // autoMode flag.
    const std::optional<QString> serverId = selected.id == u"auto"_s ? std::nullopt : std::optional<QString>(selected.id);
    const CorlixApi api = _context.api;
    const ApiResult<WireGuardConfigResponse> fetched = co_await api.fetchWireGuardConfig(_token(), *deviceId, serverId);
    if (!owner.alive()) co_return;
    // An invalid session ends the silent road; any other failure falls through to reuse.
    if (!fetched.ok) {
        const QString configSource = u"silent_config"_s;
        const bool invalidConfig = co_await _hooks.reactToApiError(fetched.error, configSource, false);
        if (invalidConfig || !owner.alive()) co_return;
    }
    if (!fetched.ok || !fetched.data) {
        // interactive=false, so the reuse shows no toast.
        co_await _reuseExistingProvisionedConfig(fetched.error.value_or(QString()), selected, false);
        co_return;
    }
    const ServerLocation assigned = _serverFromConfigResponse(*fetched.data, selected);
    co_await _writeProvisionedConfig(normalizeProvisionedEndpoint(fetched.data->configText), assigned);
}

QCoro::Task<> ProvisioningState::_reapplyModeToStoredConfig() {
    const Owner owner(this, _context);
    ConfigStore store;
    co_await store.ensureBaseSeededFromManagedIfMissing();
    const std::optional<QString> base = co_await store.readBaseConfig();
    if (!owner.alive() || !base || base->trimmed().isEmpty()) co_return;
    co_await store.writeManagedConfig(_splitTunnel._buildManagedConfigFromBase(*base));
}

QCoro::Task<ApiResult<WireGuardConfigResponse>> ProvisioningState::_fetchWireGuardConfigWithRecovery(QString deviceId,
                                                                                                     ServerLocation server,
                                                                                                     QString source) {
    // No server id lets the service choose the server.
    const std::optional<QString> serverId = server.autoMode ? std::nullopt : std::optional<QString>(server.id);
    const CorlixApi api = _context.api;
    const QString token = _token();
    ApiResult<WireGuardConfigResponse> result = co_await api.fetchWireGuardConfig(token, deviceId, serverId);
    // QString size, so the logged "bytes" count is in UTF-16 units of the text.
    const qsizetype bytes = result.data ? result.data->configText.size() : 0;
    const QString line = u"ensure config fetch source="_s + source + u" ok="_s + logFlag(result.ok) + u" message="_s +
                         result.error.value_or(QString()) + u" bytes="_s + QString::number(bytes) + u" server="_s +
                         (result.data ? result.data->serverId : QString());
    co_await appendCorlixClientLog(line);
    co_return result;
}

QCoro::Task<ApiResult<Json>> ProvisioningState::_bootstrapWithDeviceRetry(bool interactive) {
    const Owner owner(this, _context);
    const std::optional<QString> deviceId = co_await _ensureDeviceId();
    if (!deviceId) co_return ApiResult<Json>::failure(u"Не удалось получить device id."_s);
    if (!owner.alive()) co_return ApiResult<Json>::failure(kShellGone);
    const CorlixApi api = _context.api;
    const QString token = _token();
    const QString deviceName = vantrelClientDeviceName();
    ApiResult<Json> first = co_await api.bootstrapClient(token, *deviceId, deviceName);
    // Only a device-attached conflict earns a retry; any other answer, or a shell that went away,
    // returns the first answer unchanged.
    if (!_isDeviceAttachedConflict(first.error.value_or(QString())) || !owner.alive()) co_return first;

    // The rotated id is cached in the context by _keptDeviceId before the retry uses it.
    const std::optional<QString> rotated = co_await _rotateDeviceId();
    if (!rotated) co_return ApiResult<Json>::failure(u"Не удалось перевыпустить device id."_s);
    if (!owner.alive()) co_return ApiResult<Json>::failure(kShellGone);
    if (interactive) _context.toast(u"Устройство было привязано к старому аккаунту. Создаю новый device id..."_s);
    // The second answer is returned whatever it is, so there is at most one retry.
    ApiResult<Json> second = co_await api.bootstrapClient(token, *rotated, deviceName);
    co_return second;
}

QCoro::Task<std::optional<QString>> ProvisioningState::_rotateDeviceId() {
    const DeviceIdStore store = _context.deviceIdStore;
    std::optional<QString> rotated = co_await _keptDeviceId(store.rotate());
    co_return rotated;
}

QCoro::Task<std::optional<QString>> ProvisioningState::_ensureDeviceId() {
    // A copy: co_return of the member itself would move the cached id out of the context.
    const std::optional<QString> cached = _context.deviceId;
    if (cached) co_return cached;
    const DeviceIdStore store = _context.deviceIdStore;
    std::optional<QString> made = co_await _keptDeviceId(store.getOrCreate());
    co_return made;
}

// The store's answer becomes the cached id; a store that throws gives none.
QCoro::Task<std::optional<QString>> ProvisioningState::_keptDeviceId(QCoro::Task<QString> fromStore) {
    const Owner owner(this, _context);
    const Caught<QString> id = co_await catching(std::move(fromStore));
    if (!id) co_return std::nullopt;
    // The id is cached only while the shell is alive, but it is returned either way.
    if (owner.alive()) _context.deviceId = *id.value;
    co_return id.value;
}

bool ProvisioningState::_isDeviceAttachedConflict(const QString &message) {
    const QString lower = message.toLower();
    // All four pieces must appear, ignoring case: "HTTP 409: Device attached to another user"
    // matches, while a 409 naming only the device does not.
    return lower.contains(u"409"_s) && lower.contains(u"device"_s) && lower.contains(u"attached"_s) && lower.contains(u"another user"_s);
}

void ProvisioningState::_takePlanName(const Json &bootstrap) {
    const auto subscription = jsonMember(bootstrap, "subscription");
    if (!subscription || !subscription->is_object()) return;
    // If a planName member exists but yields no text, planCode is not consulted and no plan is
    // set.
    const auto name = jsonMember(*subscription, "planName") ? jsonTextOf(*subscription, "planName") : jsonTextOf(*subscription, "planCode");
    const QString plan = name.value_or(QString()).trimmed();
    // A blank plan leaves the current name unchanged.
    if (!plan.isEmpty()) _hooks.setPlanName(plan);
}

ServerLocation ProvisioningState::_serverFromConfigResponse(const WireGuardConfigResponse &response,
                                                            const ServerLocation &requested) const {
    const QString id = response.serverId.trimmed();
    // An empty or "auto" answer keeps the requested server.
    if (id.isEmpty() || id == u"auto"_s) return requested;
    // A catalogue entry with the same id is preferred over everything else.
    for (const ServerLocation &server : _catalogue.servers()) {
        if (server.id == id) return server;
    }
    // Covers a requested server that is absent from the catalogue but was assigned as asked.
    if (requested.id == id) return requested;
    ServerLocation assigned;
    assigned.id = id;
    // A server unknown to the client is built from the response; an empty title falls back to the
    // id, and the protocol is copied from the requested server.
    assigned.title = response.serverTitle.trimmed().isEmpty() ? id : response.serverTitle.trimmed();
    assigned.subtitle = u"Выдан backend как рабочий VPN-узел"_s;
    assigned.status = u"healthy"_s;
    assigned.protocolTitle = requested.protocolTitle;
    assigned.protocolCode = requested.protocolCode;
    return assigned;
}

}  // namespace vantrel
