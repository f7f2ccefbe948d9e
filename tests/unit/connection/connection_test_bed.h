#pragma once
// The VPN connection with test doubles at its seams: a tunnel backend, provisioning and a
// probe that answer per server as the test scripts them and write what they were asked
// into one journal ("provision nl-ams-1", "kept nl-ams-2", "connect nl-ams-1",
// "probe nl-ams-1", "disconnect", "health"), route events collected in order, the manual
// clock of the screen test bed.
// The catalogue is the real one; its refresh fails at once against the closed API port,
// so the built-in servers nl-ams-1 (44 ms), nl-ams-2 (58 ms) and gb-lon-1 (72 ms) stay.

#include "app/connection/connection_state.h"
#include "tests/support/screen_test_bed.h"

#include <QMap>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace vantrel::test {

using namespace Qt::StringLiterals;

struct ConnectionScript {
    // Per server id; a server not named succeeds (provisioning keeps the candidate).
    QMap<QString, ProvisionedConfigResult> provisioning;
    QMap<QString, VpnBackendResult> connecting;  // by the server whose configuration is written
    QMap<QString, PostConnectProbeResult> probing;
    bool confirmAfterConnect = true;  // isConnected after a successful connect
    VpnBackendResult disconnecting = VpnBackendResult::success();
    bool elevated = false;
    // Provisioning and reading the tunnel's state wait this long on the manual clock.
    std::chrono::milliseconds provisioningTakes{0};
    std::chrono::milliseconds statusTakes{0};
    std::function<void()> duringConnect;  // may throw
    // Servers whose configuration is kept from an earlier provisioning.
    QStringList kept;
    // The service's readings of the tunnel, one per request, the last one repeating; none:
    // the service cannot tell.
    QList<std::optional<TunnelHealth>> health;
    // How long each connect tells that it waited for the handshake.
    QList<std::chrono::seconds> handshakeWaits;

    QStringList journal;
    QList<std::pair<QString, RouteEvent>> events;  // server id, event
    QString writtenServer;
    bool up = false;         // a tunnel is running, confirmed or not
    bool connected = false;  // and confirmed
    int freeSessionCancels = 0;
};

class ScriptedTunnel final : public VpnBackend {
public:
    ScriptedTunnel(std::shared_ptr<ConnectionScript> script, std::shared_ptr<ManualClock> clock)
        : _script(std::move(script)), _clock(std::move(clock)) {}

    using VpnBackend::connect;
    QCoro::Task<VpnBackendResult> connect(QString, HandshakeWait waiting) override {
        const auto script = _script;
        script->journal << u"connect "_s + script->writtenServer;
        if (script->duringConnect) script->duringConnect();
        for (const std::chrono::seconds waited : script->handshakeWaits) {
            if (waiting) waiting(waited);
        }
        const VpnBackendResult result = script->connecting.value(script->writtenServer, VpnBackendResult::success());
        if (result.ok) {
            script->up = true;
            script->connected = script->confirmAfterConnect;
        }
        co_return result;
    }
    QCoro::Task<VpnBackendResult> disconnect() override {
        const auto script = _script;
        script->journal << u"disconnect"_s;
        if (script->disconnecting.ok) script->up = script->connected = false;
        co_return script->disconnecting;
    }
    QCoro::Task<bool> isConnected() override {
        const auto script = _script;
        if (script->statusTakes.count() > 0) co_await _clock->sleep(script->statusTakes);
        co_return script->connected;
    }
    QCoro::Task<std::optional<TunnelHealth>> tunnelHealth() override {
        const auto script = _script;
        script->journal << u"health"_s;
        if (script->health.isEmpty()) co_return std::nullopt;
        co_return script->health.size() > 1 ? script->health.takeFirst() : script->health.first();
    }
    QCoro::Task<VpnBackendResult> keepTunnelAcrossRestarts(bool keep) override {
        const auto script = _script;
        script->journal << u"keep across restarts "_s + (keep ? u"true"_s : u"false"_s);
        co_return VpnBackendResult::success();
    }

private:
    std::shared_ptr<ConnectionScript> _script;
    std::shared_ptr<ManualClock> _clock;
};

struct ConnectionBed {
    ConnectionBed() {
        context.vpnBackend = context.environment.createVpnBackend();
        QObject::connect(&context.toasts(), &ToastQueue::posted, [this](const QString &text) { toasts << text; });
    }

    AppEnvironment environment() {
        return {bed.clock, [script = script, clock = bed.clock] { return std::make_unique<ScriptedTunnel>(script, clock); }, runner};
    }

    ConnectionLinks links() {
        ConnectionLinks links;
        const auto script = this->script;
        const auto clock = bed.clock;
        links.provision = [script, clock](ServerLocation server) { return provision(script, clock, std::move(server)); };
        links.provisionKept = [script](ServerLocation server) -> QCoro::Task<ProvisionedConfigResult> {
            script->journal << u"kept "_s + server.id;
            if (!script->kept.contains(server.id)) co_return ProvisionedConfigResult{false, u"no_kept_config"_s, std::nullopt};
            script->writtenServer = server.id;
            co_return ProvisionedConfigResult{true, std::nullopt, server};
        };
        links.probeRoute = [script](ServerLocation server) -> QCoro::Task<PostConnectProbeResult> {
            script->journal << u"probe "_s + server.id;
            co_return script->probing.value(server.id, PostConnectProbeResult{true, u"https://probe/generate_204"_s, 204, 12, {}});
        };
        links.reportRouteEvent = [script](ServerLocation server, RouteEvent event) -> QCoro::Task<> {
            script->events.append({server.id, std::move(event)});
            co_return;
        };
        links.isElevated = [script]() -> QCoro::Task<bool> { co_return script->elevated; };
        links.cancelFreeAdSessionTimer = [script] { ++script->freeSessionCancels; };
        return links;
    }

    static QCoro::Task<ProvisionedConfigResult> provision(std::shared_ptr<ConnectionScript> script, std::shared_ptr<ManualClock> clock,
                                                          ServerLocation server) {
        script->journal << u"provision "_s + server.id;
        if (script->provisioningTakes.count() > 0) co_await clock->sleep(script->provisioningTakes);
        ProvisionedConfigResult result = script->provisioning.value(server.id, ProvisionedConfigResult{true, std::nullopt, server});
        if (result.ok) script->writtenServer = result.server->id;
        co_return result;
    }

    // The choice by id from the built-in list, as the picker would set it.
    void choose(const QString &id) {
        for (const ServerLocation &server : catalogue.servers()) {
            if (server.id == id) catalogue._selectServer(server);
        }
    }

    QStringList stages() const {
        QStringList stages;
        for (const auto &[server, event] : script->events) stages << server + u" "_s + event.stage;
        return stages;
    }

    void press() { await(connection._toggleVpnReal()); }

    ScreenTestBed bed;
    std::shared_ptr<ConnectionScript> script = std::make_shared<ConnectionScript>();
    // What the tray would be told.
    std::shared_ptr<RunnerLink> runner = std::make_shared<RunnerLink>();
    ShellContext context{bed.session(), environment()};
    CatalogueState catalogue{context};
    SplitTunnelState routing{context};
    ConnectionState connection{context, catalogue, routing, links()};
    QStringList toasts;
};

}  // namespace vantrel::test
