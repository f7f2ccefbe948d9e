// The runtime status of a real tunnel: a wireguard-go server and a CorlixDev1 client in two
// throwaway network namespaces joined by a veth pair, a handshake driven by traffic, and
// the query run inside the client namespace (the probe program), as the client would run
// it on a machine with the tunnel up.

#include "platform/host/service_record.h"

#include "tests/support/network_namespace.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_drive.h"
#include "tests/support/wireguard_peer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

namespace vantrel {
namespace {

using test::generateKeys;
using test::KeyPair;
using test::NetworkNamespace;
using test::startWireGuard;

const QString kManaged = QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.conf");
const QString kServerAddress = QStringLiteral("10.203.0.1");
const QString kEndpoint = QStringLiteral("10.203.0.1:51820");

QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

void recordTunnelService(const std::string &tunnel, qint64 pid) {
    host::ServiceRecord record;
    record.name = "WireGuardTunnel$" + tunnel;
    record.displayName = "WireGuard Tunnel: " + tunnel;
    record.configPath = "C:\\ProgramData\\Corlix\\" + tunnel + ".conf";
    record.interfaceName = tunnel;
    record.processId = pid;
    if (!host::writeServiceRecord(record)) throw std::runtime_error("cannot write the service record of " + tunnel);
}

QJsonObject queryInside(const NetworkNamespace &ns) {
    const test::CommandOutput output = ns.run({QStringLiteral(VANTREL_RUNTIME_STATUS_PROBE), kManaged});
    if (!output.ok()) throw std::runtime_error(("probe failed: " + output.text()).toStdString());
    return QJsonDocument::fromJson(output.standardOutput.toUtf8()).object();
}

QStringList strings(const QJsonValue &value) {
    QStringList list;
    for (const QJsonValue &item : value.toArray()) list << item.toString();
    return list;
}

class RuntimeStatusInNamespaces : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    }
};

TEST_F(RuntimeStatusInNamespaces, LiveTunnelReadsAsReallyConnected) {
    test::TempDrive drive;
    QTemporaryDir work;
    NetworkNamespace server(QStringLiteral("srv"));
    NetworkNamespace client(QStringLiteral("cli"));

    // The wire between the two namespaces.
    const auto wire =
        test::runCommand({QStringLiteral("ip"), QStringLiteral("-n"), server.name(), QStringLiteral("link"), QStringLiteral("add"),
                          QStringLiteral("srv0"), QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                          QStringLiteral("name"), QStringLiteral("cli0"), QStringLiteral("netns"), client.name()});
    ASSERT_TRUE(wire.ok()) << wire.text().toStdString();
    server.mustRun({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), kServerAddress + QStringLiteral("/30"),
                    QStringLiteral("dev"), QStringLiteral("srv0")});
    server.mustRun({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("srv0"), QStringLiteral("up")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.203.0.2/30"),
                    QStringLiteral("dev"), QStringLiteral("cli0")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("cli0"), QStringLiteral("up")});

    const KeyPair serverKeys = generateKeys();
    const KeyPair clientKeys = generateKeys();
    const QString serverConfig =
        writeFile(work, QStringLiteral("server.conf"),
                  QStringLiteral("[Interface]\nPrivateKey = %1\nListenPort = 51820\n\n[Peer]\nPublicKey = %2\nAllowedIPs = 10.66.0.2/32\n")
                      .arg(serverKeys.privateKey, clientKeys.publicKey));
    const QString clientConfig =
        writeFile(work, QStringLiteral("client.conf"),
                  QStringLiteral("[Interface]\nPrivateKey = %1\n\n[Peer]\nPublicKey = %2\nEndpoint = %3\nAllowedIPs = 0.0.0.0/0\n")
                      .arg(clientKeys.privateKey, serverKeys.publicKey, kEndpoint));
    // The managed file as provisioning writes it (wg-quick keys included); the query reads it.
    drive.writeFile(kManaged, QStringLiteral("[Interface]\r\nPrivateKey = %1\r\nAddress = 10.66.0.2/32\r\nDNS = 10.66.0.1\r\n\r\n[Peer]\r\n"
                                             "PublicKey = %2\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\nEndpoint = %3\r\n")
                                  .arg(clientKeys.privateKey, serverKeys.publicKey, kEndpoint)
                                  .toUtf8());

    startWireGuard(server, QStringLiteral("wgsrv"), serverConfig);
    server.mustRun({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.66.0.1/24"),
                    QStringLiteral("dev"), QStringLiteral("wgsrv")});

    const qint64 tunnelPid = startWireGuard(client, QStringLiteral("CorlixDev1"), clientConfig);
    client.mustRun({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.66.0.2/24"),
                    QStringLiteral("dev"), QStringLiteral("CorlixDev1")});
    // Full tunnel: the default route goes through CorlixDev1; the plain uplink stays as a worse one.
    client.mustRun({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("dev"),
                    QStringLiteral("CorlixDev1")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"),
                    kServerAddress, QStringLiteral("dev"), QStringLiteral("cli0"), QStringLiteral("metric"), QStringLiteral("200")});
    recordTunnelService("CorlixDev1", tunnelPid);

    // Another VPN on the same machine: a second tunnel with its running service, and a
    // Cloudflare-named adapter. A tunnel that is down and a stale service record do not count.
    recordTunnelService("OtherTunnel", startWireGuard(client, QStringLiteral("OtherTunnel"), QString()));
    recordTunnelService("Stale0", 0);
    client.mustRun({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("CloudflareWARP"),
                    QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                    QStringLiteral("peer9")});
    client.mustRun(
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("CloudflareWARP"), QStringLiteral("up")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("peer9"), QStringLiteral("up")});
    client.mustRun({QStringLiteral("ip"), QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), QStringLiteral("Wintun7"),
                    QStringLiteral("mode"), QStringLiteral("tun")});

    const auto ping = client.run({QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("3"), QStringLiteral("-i"),
                                  QStringLiteral("0.2"), QStringLiteral("-W"), QStringLiteral("2"), QStringLiteral("10.66.0.1")});
    ASSERT_TRUE(ping.ok()) << ping.text().toStdString();

    const QJsonObject status = queryInside(client);
    std::cout << "describe: " << status.value(QStringLiteral("describe")).toString().toStdString() << std::endl;
    EXPECT_EQ(status.value(QStringLiteral("serviceState")).toString(), QStringLiteral("running"));
    EXPECT_TRUE(status.value(QStringLiteral("interfacePresent")).toBool());
    EXPECT_TRUE(status.value(QStringLiteral("hasRecentHandshake")).toBool());
    EXPECT_GT(status.value(QStringLiteral("rxBytes")).toInteger(), 0);
    EXPECT_GT(status.value(QStringLiteral("txBytes")).toInteger(), 0);
    EXPECT_EQ(status.value(QStringLiteral("runtimeEndpoint")).toString(), kEndpoint);
    EXPECT_EQ(status.value(QStringLiteral("configEndpoint")).toString(), kEndpoint);
    EXPECT_EQ(status.value(QStringLiteral("mode")).toString(), QStringLiteral("full_tunnel"));
    EXPECT_TRUE(status.value(QStringLiteral("isReallyConnected")).toBool());
    EXPECT_EQ(strings(status.value(QStringLiteral("otherInterfaces"))),
              (QStringList{QStringLiteral("adapter:CloudflareWARP"), QStringLiteral("adapter:OtherTunnel")}));
    EXPECT_EQ(strings(status.value(QStringLiteral("otherServices"))), QStringList{QStringLiteral("service:WireGuardTunnel$OtherTunnel")});
    EXPECT_EQ(status.value(QStringLiteral("primaryRouteAlias")).toString(), QStringLiteral("CorlixDev1"));
    EXPECT_EQ(status.value(QStringLiteral("routeConflictHint")).toString(),
              QStringLiteral("Есть другой активный VPN-интерфейс или сервис. Он может мешать подключению Vantrel."));
    static const QRegularExpression line(QStringLiteral(
        "^service=running, interface=present, handshake=\\d+ сек назад, traffic=rx \\d+(\\.\\d)? (B|KiB) / tx \\d+(\\.\\d)? (B|KiB), "
        "endpoint=10\\.203\\.0\\.1:51820, mode=full tunnel, "
        "competing=adapter:CloudflareWARP, adapter:OtherTunnel, service:WireGuardTunnel\\$OtherTunnel, primaryRoute=CorlixDev1$"));
    EXPECT_TRUE(line.match(status.value(QStringLiteral("describe")).toString()).hasMatch());

    // Taking the interface down stops the service as sc sees it, and hands the default
    // route back to the uplink.
    client.mustRun(
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("CorlixDev1"), QStringLiteral("down")});
    const QJsonObject down = queryInside(client);
    EXPECT_EQ(down.value(QStringLiteral("serviceState")).toString(), QStringLiteral("stopped"));
    EXPECT_FALSE(down.value(QStringLiteral("isReallyConnected")).toBool());
    EXPECT_EQ(down.value(QStringLiteral("primaryRouteAlias")).toString(), QStringLiteral("cli0"));
}

}  // namespace
}  // namespace vantrel
