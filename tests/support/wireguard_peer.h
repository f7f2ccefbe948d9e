#pragma once
// Real WireGuard peers for namespace tests: keys from `wg`, wireguard-go interfaces, and a
// server namespace wired to a client namespace, as a VPN server reached over an uplink.

#include "tests/support/network_namespace.h"

#include <QString>
#include <QTemporaryDir>

namespace vantrel::test {

using namespace Qt::StringLiterals;

struct KeyPair {
    QString privateKey;
    QString publicKey;
};

KeyPair generateKeys();

// A wireguard-go interface configured with `wg setconf` (none when the path is empty) and
// set up; returns the daemon's process id.
qint64 startWireGuard(NetworkNamespace &ns, const QString &interfaceName, const QString &wgConfigPath);

// The server side: a veth pair (server 10.203.0.1/30, client 10.203.0.2/30, the client's
// default route through the server) and wireguard-go "wgsrv" listening on 51820 with the
// tunnel address 10.66.0.1/24, accepting the client key for 10.66.0.2/32.
class WireGuardServer {
public:
    WireGuardServer(NetworkNamespace &server, NetworkNamespace &client, const QString &clientPublicKey);

    static inline const QString endpoint = u"10.203.0.1:51820"_s;
    static inline const QString tunnelAddress = u"10.66.0.1"_s;
    KeyPair keys;

private:
    QTemporaryDir _work;
};

}  // namespace vantrel::test
