#include "tests/support/wireguard_peer.h"

#include <QFile>
#include <QThread>

#include <stdexcept>

namespace vantrel::test {

KeyPair generateKeys() {
    const QString privateKey = runCommand({QStringLiteral("wg"), QStringLiteral("genkey")}).standardOutput.trimmed();
    const QString publicKey = runCommand({QStringLiteral("wg"), QStringLiteral("pubkey")}, privateKey.toUtf8()).standardOutput.trimmed();
    if (privateKey.isEmpty() || publicKey.isEmpty()) throw std::runtime_error("wg genkey/pubkey failed");
    return {privateKey, publicKey};
}

qint64 startWireGuard(NetworkNamespace &ns, const QString &interfaceName, const QString &wgConfigPath) {
    const qint64 pid = ns.start({QStringLiteral("wireguard-go"), QStringLiteral("-f"), interfaceName});
    for (int i = 0; i < 100 && !ns.run({QStringLiteral("wg"), QStringLiteral("show"), interfaceName}).ok(); ++i) QThread::msleep(50);
    if (!wgConfigPath.isEmpty()) ns.mustRun({QStringLiteral("wg"), QStringLiteral("setconf"), interfaceName, wgConfigPath});
    ns.mustRun({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), interfaceName, QStringLiteral("up")});
    return pid;
}

WireGuardServer::WireGuardServer(NetworkNamespace &server, NetworkNamespace &client, const QString &clientPublicKey)
    : keys(generateKeys()) {
    const auto wire = runCommand({QStringLiteral("ip"), QStringLiteral("-n"), server.name(), QStringLiteral("link"), QStringLiteral("add"),
                                  QStringLiteral("srv0"), QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                                  QStringLiteral("name"), QStringLiteral("cli0"), QStringLiteral("netns"), client.name()});
    if (!wire.ok()) throw std::runtime_error(("veth: " + wire.text()).toStdString());
    server.mustRun({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.203.0.1/30"),
                    QStringLiteral("dev"), QStringLiteral("srv0")});
    server.mustRun({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("srv0"), QStringLiteral("up")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.203.0.2/30"),
                    QStringLiteral("dev"), QStringLiteral("cli0")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("cli0"), QStringLiteral("up")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"),
                    QStringLiteral("10.203.0.1")});

    const QString config = _work.filePath(QStringLiteral("server.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the server configuration");
    file.write(QStringLiteral("[Interface]\nPrivateKey = %1\nListenPort = 51820\n\n[Peer]\nPublicKey = %2\nAllowedIPs = 10.66.0.2/32\n")
                   .arg(keys.privateKey, clientPublicKey)
                   .toUtf8());
    file.close();
    startWireGuard(server, QStringLiteral("wgsrv"), config);
    server.mustRun({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), tunnelAddress + QStringLiteral("/24"),
                    QStringLiteral("dev"), QStringLiteral("wgsrv")});
}

}  // namespace vantrel::test
