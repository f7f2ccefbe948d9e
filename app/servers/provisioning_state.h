#pragma once
// Provisioning: puts a WireGuard configuration for the chosen server into the managed file.
// The normal source is the API (device bootstrap, then a configuration for a server id or
// for automatic choice). When the API cannot deliver, a configuration stored earlier is
// reused, but only one whose endpoint provably belongs to this service. The developer
// session ("qa-sample") never asks the API and takes local files only.
//
// Two entry points: the interactive one, awaited by connect and server switch, which tells
// the user and answers a ProvisionedConfigResult; the silent one, started with the shell,
// which shows nothing and swallows every error. Writes go through ConfigStore; the managed
// file always gets the base text with the current routing mode applied.

#include "app/api/wire_guard_config_response.h"
#include "app/servers/catalogue_state.h"
#include "app/servers/split_tunnel_state.h"
#include "app/shell/shell_context.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

struct ProvisionedConfigResult {
    bool ok = false;
    std::optional<QString> message;  // a failure code or the server's message
    std::optional<ServerLocation> server;

    static inline const QString kDevConfigUnavailable = u"dev_config_unavailable"_s;
    static inline const QString kDeviceIdMissing = u"device_id_missing"_s;
    static inline const QString kInvalidSession = u"invalid_session"_s;
    static inline const QString kNoKeptConfig = u"no_kept_config"_s;
};

struct _LocalConfigCandidate {
    QString path;
    QString text;  // normalised
};

// What provisioning asks of concerns above it; the shell wires them.
struct ProvisioningHooks {
    // Reacts when the error shows an invalid session (sign-out when the user started the
    // request, a log note otherwise); true when it did.
    std::function<QCoro::Task<bool>(std::optional<QString> error, QString source, bool userStarted)> reactToApiError;
    std::function<bool()> ensureAdRewardForConnect = [] { return true; };
    std::function<void()> cancelFreeAdSessionTimer = [] {};
    std::function<void(const QString &planName)> setPlanName = [](const QString &) {};
};

class ProvisioningState : public QObject {
    Q_OBJECT

public:
    ProvisioningState(ShellContext &context, CatalogueState &catalogue, SplitTunnelState &splitTunnel, ProvisioningHooks hooks,
                      QObject *parent = nullptr);

    QCoro::Task<ProvisionedConfigResult> _ensureProvisionedConfigInteractive(ServerLocation server);
    QCoro::Task<> _ensureProvisionedConfigSilently();
    QCoro::Task<bool> _repairProvisionedConfigFromPreferredDevSource(bool showToast,
                                                                     std::optional<ServerLocation> serverOverride = std::nullopt);
    QCoro::Task<bool> _trySeedDevConfig(bool showToast, std::optional<ServerLocation> serverOverride = std::nullopt) {
        return _repairProvisionedConfigFromPreferredDevSource(showToast, std::move(serverOverride));
    }

    QCoro::Task<ApiResult<WireGuardConfigResponse>> _fetchWireGuardConfigWithRecovery(QString deviceId, ServerLocation server,
                                                                                      QString source);
    QCoro::Task<ApiResult<Json>> _bootstrapWithDeviceRetry(bool interactive);
    QCoro::Task<std::optional<QString>> _rotateDeviceId();
    QCoro::Task<std::optional<QString>> _ensureDeviceId();
    static bool _isDeviceAttachedConflict(const QString &message);
    ServerLocation _serverFromConfigResponse(const WireGuardConfigResponse &response, const ServerLocation &requested) const;
    QCoro::Task<> _writeProvisionedConfig(QString text, ServerLocation server);
    QCoro::Task<bool> _reuseExistingProvisionedConfig(QString message, ServerLocation server, bool interactive);
    // The configuration kept for this very server by an earlier provisioning, written as
    // the managed file without asking the API (a dead full tunnel swallows every request);
    // not ok when none is kept or it does not belong to the server. Shows nothing.
    QCoro::Task<ProvisionedConfigResult> _provisionFromKeptConfig(ServerLocation server);
    QCoro::Task<std::optional<_LocalConfigCandidate>> _findPreferredLocalConfig(ServerLocation server);

private:
    QCoro::Task<> _silently();
    // The base file (seeded from the managed one) rewritten as the managed file with the
    // current routing mode.
    QCoro::Task<> _reapplyModeToStoredConfig();
    QCoro::Task<ProvisionedConfigResult> _provisionFromService(ServerLocation server);
    // A request of the interactive road that failed: its error, its source label for an
    // invalid session, and the text told when the server gave none.
    struct FailedRequest {
        std::optional<QString> error;
        QString source;
        QString otherwise;
    };
    QCoro::Task<ProvisionedConfigResult> _reuseOrFail(FailedRequest failure, ServerLocation server);
    QCoro::Task<std::optional<QString>> _keptDeviceId(QCoro::Task<QString> fromStore);
    void _takePlanName(const Json &bootstrap);
    bool _accepts(const ServerLocation &server, const QString &text) const;
    QString _token() const { return _context.session.accessToken; }

    ShellContext &_context;
    CatalogueState &_catalogue;
    SplitTunnelState &_splitTunnel;
    ProvisioningHooks _hooks;
};

}  // namespace vantrel
