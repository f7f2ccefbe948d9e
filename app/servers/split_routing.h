#pragma once
// What the routing mode does to a WireGuard configuration: only its AllowedIPs line (and,
// for the full tunnel, the Windows application filters) change; every other line passes
// through, but for what leak protection and the DNS choice change (tunnel_protection.h).
// Keys match per line, case-insensitively, on LF and CRLF files alike.

#include "app/servers/social_app.h"
#include "app/servers/tunnel_protection.h"

#include <QString>
#include <QStringList>

namespace vantrel {

// The two halves of the IPv4 space: the whole of it without replacing the default route.
QStringList vantrelFullTunnelAllowedIps();
// The fixed IPv4 ranges of one application.
QStringList vantrelSocialAppRanges(SocialApp app);

// The ranges of the first AllowedIPs line, in order; empty without one.
QStringList readAllowedIpsFromConfig(const QString &text);
// The first AllowedIPs line replaced, else a new one right after the first [Peer] line;
// without either the text comes back unchanged.
QString replaceAllowedIpsInConfig(const QString &text, const QStringList &ranges);
// The provisioned ranges in canonical form, or the two halves when there are none.
QString preserveFullTunnelAllowedIps(const QString &text);
// Every `key = ...` line removed with its line break.
QString _removeWireGuardInterfaceField(const QString &text, const QString &key);
// The ranges of every chosen application once, sorted as strings; Telegram's for none.
QStringList _resolveSocialAllowedIps(const SocialAppSet &apps);

// The managed configuration for a base configuration, a routing mode and the protection.
QString vantrelManagedConfigFromBase(const QString &base, bool socialOnly, const SocialAppSet &apps, const TunnelProtection &protection);

}  // namespace vantrel
