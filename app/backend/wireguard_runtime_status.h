#pragma once
// What the machine says about the app's own tunnel at one moment: its tunnel service, the
// WireGuard interface with the newest handshake and its traffic, the endpoint, full tunnel
// or chosen networks only, whether its configuration blocks untunnelled traffic, other VPN
// adapters and services that are active, and which interface owns the IPv4 default route. Built only by asking the system and wg.exe;
// querying never changes anything. A value is a snapshot: copies share nothing.

#include "platform/product_constants.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

// The managed configuration the tunnel service runs with.
inline const QString kCorlixManagedConfigPath = QString::fromLatin1(product::kManagedConfigPath);

struct WireGuardRuntimeStatus {
    using Clock = std::chrono::system_clock;

    QString tunnelName = QString::fromLatin1(product::kTunnelName);
    QString serviceState = u"unknown"_s;  // running, stopped, unknown, not_installed
    bool interfacePresent = false;
    std::optional<QString> configEndpoint;
    std::optional<QString> runtimeEndpoint;
    QString mode = u"unknown"_s;            // full_tunnel, social_only, unknown
    bool configBlocksUntunnelled = false;   // vantrelConfigBlocksUntunnelled of the configuration
    std::optional<qint64> latestHandshake;  // seconds since the epoch, only when positive
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    QStringList otherInterfaces;  // "adapter:<name>"
    QStringList otherServices;    // "service:<name>"
    std::optional<QString> primaryRouteAlias;

    // Asks sc, PowerShell and wg.exe, one after another; never fails. `wireGuardExePath`
    // only serves to find wg.exe beside wireguard.exe.
    static QCoro::Task<WireGuardRuntimeStatus> query(QString configPath = kCorlixManagedConfigPath, QString wireGuardExePath = QString());

    // Derived on every call; `now` is there for tests.
    bool hasRecentHandshake(Clock::time_point now = Clock::now()) const;
    bool isReallyConnected(Clock::time_point now = Clock::now()) const;
    bool hasCompetingTunnel() const;
    // The running tunnel service blocks everything that does not go through the tunnel.
    bool leakProtectionActive() const { return serviceState == u"running"_s && configBlocksUntunnelled; }
    QString competingTunnelsLabel() const;
    QString routeOwnerLabel() const;
    QString bestEndpoint() const;
    QString trafficLabel() const;
    // "full tunnel", "social only" or "unknown".
    QString modeLabel() const;
    QString handshakeLabel(Clock::time_point now = Clock::now()) const;
    QString routeConflictHint() const;

    // One line for the logs.
    QString describe(Clock::time_point now = Clock::now()) const;
};

// 1023 B, 1.5 KiB, 2.0 MiB, 1.00 GiB.
QString vantrelFormatByteCount(qint64 bytes);

// The first value of key K anywhere in a configuration text, trimmed (any section, any case).
std::optional<QString> vantrelConfigFieldValue(const QString &configText, const QString &key);

// "full_tunnel" when AllowedIPs covers everything (0.0.0.0/0, ::/0, or both IPv4 halves),
// else "social_only".
QString vantrelTunnelModeOf(const QString &configText);

}  // namespace vantrel
