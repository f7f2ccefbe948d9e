/*
 * Builds real WireGuard endpoints for network-namespace tests by running the wg, wireguard-go and
 * ip tools. generateKeys gets a key pair from wg. startWireGuard launches a wireguard-go interface
 * in a namespace, waits for it, configures it and brings it up. WireGuardServer joins the server
 * and client namespaces with a veth pair, writes a server configuration that accepts the client's
 * key, and starts the server interface through startWireGuard.
 */
#include "tests/support/wireguard_peer.h"

#include <QFile>
#include <QThread>

#include <stdexcept>

namespace vantrel::test {

using namespace Qt::StringLiterals;

KeyPair generateKeys() {
    const QString privateKey = runCommand({u"wg"_s, u"genkey"_s}).standardOutput.trimmed();
    // The private key goes to wg pubkey on standard input; if genkey gave nothing, the check below
    // throws.
    const QString publicKey = runCommand({u"wg"_s, u"pubkey"_s}, privateKey.toUtf8()).standardOutput.trimmed();
    if (privateKey.isEmpty() || publicKey.isEmpty()) throw std::runtime_error("wg genkey/pubkey failed");
    return {privateKey, publicKey};
}

qint64 startWireGuard(NetworkNamespace &ns, const QString &interfaceName, const QString &wgConfigPath) {
    const qint64 pid = ns.start({u"wireguard-go"_s, u"-f"_s, interfaceName});
    // Polls wg show up to 100 times, 50 ms apart, which is about 5 seconds, until the interface
    // answers; after the last try it goes on without throwing.
    for (int i = 0; i < 100 && !ns.run({u"wg"_s, u"show"_s, interfaceName}).ok(); ++i) QThread::msleep(50);
    if (!wgConfigPath.isEmpty()) ns.mustRun({u"wg"_s, u"setconf"_s, interfaceName, wgConfigPath});
    ns.mustRun({u"ip"_s, u"link"_s, u"set"_s, interfaceName, u"up"_s});
    return pid;
}

WireGuardServer::WireGuardServer(NetworkNamespace &server, NetworkNamespace &client, const QString &clientPublicKey)
    : keys(generateKeys()) {
    // Creates the pair inside the server namespace and moves the peer end into the client
    // namespace; on failure it throws with the command's own text.
    const auto wire = runCommand({u"ip"_s, u"-n"_s, server.name(), u"link"_s, u"add"_s, u"srv0"_s, u"type"_s, u"veth"_s, u"peer"_s,
                                  u"name"_s, u"cli0"_s, u"netns"_s, client.name()});
    if (!wire.ok()) throw std::runtime_error(("veth: " + wire.text()).toStdString());
    server.mustRun({u"ip"_s, u"addr"_s, u"add"_s, u"10.203.0.1/30"_s, u"dev"_s, u"srv0"_s});
    server.mustRun({u"ip"_s, u"link"_s, u"set"_s, u"srv0"_s, u"up"_s});
    client.mustRun({u"ip"_s, u"addr"_s, u"add"_s, u"10.203.0.2/30"_s, u"dev"_s, u"cli0"_s});
    client.mustRun({u"ip"_s, u"link"_s, u"set"_s, u"cli0"_s, u"up"_s});
    client.mustRun({u"ip"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"10.203.0.1"_s});

    // The configuration lives in this object's own temporary directory, so it is deleted along
    // with the server.
    const QString config = _work.filePath(u"server.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the server configuration");
    file.write(u"[Interface]\nPrivateKey = %1\nListenPort = 51820\n\n[Peer]\nPublicKey = %2\nAllowedIPs = 10.66.0.2/32\n"_s
                   .arg(keys.privateKey, clientPublicKey)
                   .toUtf8());
    file.close();
    startWireGuard(server, u"wgsrv"_s, config);
    // The tunnel address is added only after startWireGuard has created and raised the interface.
    server.mustRun({u"ip"_s, u"addr"_s, u"add"_s, tunnelAddress + u"/24"_s, u"dev"_s, u"wgsrv"_s});
}

}  // namespace vantrel::test
