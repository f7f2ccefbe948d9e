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

using namespace Qt::StringLiterals;
namespace {

using test::generateKeys;
using test::KeyPair;
using test::NetworkNamespace;
using test::startWireGuard;

// The managed config path handed to the probe; it lives on the test drive, and the query reads it.
const QString kManaged = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kServerAddress = u"10.203.0.1"_s;
const QString kEndpoint = u"10.203.0.1:51820"_s;

// Writes the text as UTF-8 and returns the full path; it throws instead of asserting so it can be
// used inside expressions.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// Stores a service record the way the host layer keeps it for a tunnel; the test uses pid 0 for a
// stale record that must not count as running.
void recordTunnelService(const std::string &tunnel, qint64 pid) {
    host::ServiceRecord record;
    record.name = "WireGuardTunnel$" + tunnel;
    record.displayName = "WireGuard Tunnel: " + tunnel;
    record.configPath = "C:\\ProgramData\\Corlix\\" + tunnel + ".conf";
    record.interfaceName = tunnel;
    record.processId = pid;
    if (!host::writeServiceRecord(record)) throw std::runtime_error("cannot write the service record of " + tunnel);
}

// Runs the probe inside ns with the managed path and returns stdout parsed as a JSON object; a
// failed run throws with its output.
QJsonObject queryInside(const NetworkNamespace &ns) {
    const test::CommandOutput output = ns.run({QString::fromUtf8(VANTREL_RUNTIME_STATUS_PROBE), kManaged});
    if (!output.ok()) throw std::runtime_error(("probe failed: " + output.text()).toStdString());
    return QJsonDocument::fromJson(output.standardOutput.toUtf8()).object();
}

// The string items of a JSON array; a value that is not an array gives an empty list.
QStringList strings(const QJsonValue &value) {
    QStringList list;
    for (const QJsonValue &item : value.toArray()) list << item.toString();
    return list;
}

class RuntimeStatusInNamespaces : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating namespaces and links needs root, so without it the test is skipped instead of
        // failing.
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    }
};

TEST_F(RuntimeStatusInNamespaces, LiveTunnelReadsAsReallyConnected) {
    test::TempDrive drive;
    QTemporaryDir work;
    NetworkNamespace server(u"srv"_s);
    NetworkNamespace client(u"cli"_s);

    // The wire between the two namespaces.
    const auto wire = test::runCommand({u"ip"_s, u"-n"_s, server.name(), u"link"_s, u"add"_s, u"srv0"_s, u"type"_s, u"veth"_s, u"peer"_s,
                                        u"name"_s, u"cli0"_s, u"netns"_s, client.name()});
    ASSERT_TRUE(wire.ok()) << wire.text().toStdString();
    // A /30 leaves two host addresses: .1 for the server and .2 for the client.
    server.mustRun({u"ip"_s, u"addr"_s, u"add"_s, kServerAddress + u"/30"_s, u"dev"_s, u"srv0"_s});
    server.mustRun({u"ip"_s, u"link"_s, u"set"_s, u"srv0"_s, u"up"_s});
    client.mustRun({u"ip"_s, u"addr"_s, u"add"_s, u"10.203.0.2/30"_s, u"dev"_s, u"cli0"_s});
    client.mustRun({u"ip"_s, u"link"_s, u"set"_s, u"cli0"_s, u"up"_s});

    const KeyPair serverKeys = generateKeys();
    const KeyPair clientKeys = generateKeys();
    // The server accepts only the client's tunnel address, while the client sends everything
    // through the tunnel to the server's veth address.
    const QString serverConfig =
        writeFile(work, u"server.conf"_s,
                  u"[Interface]\nPrivateKey = %1\nListenPort = 51820\n\n[Peer]\nPublicKey = %2\nAllowedIPs = 10.66.0.2/32\n"_s.arg(
                      serverKeys.privateKey, clientKeys.publicKey));
    const QString clientConfig =
        writeFile(work, u"client.conf"_s,
                  u"[Interface]\nPrivateKey = %1\n\n[Peer]\nPublicKey = %2\nEndpoint = %3\nAllowedIPs = 0.0.0.0/0\n"_s.arg(
                      clientKeys.privateKey, serverKeys.publicKey, kEndpoint));
    // The managed file as provisioning writes it (wg-quick keys included); the query reads it.
    drive.writeFile(
        kManaged,
        u"[Interface]\r\nPrivateKey = %1\r\nAddress = 10.66.0.2/32\r\nDNS = 10.66.0.1\r\n\r\n[Peer]\r\n"
        "PublicKey = %2\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\nEndpoint = %3\r\n"_s.arg(clientKeys.privateKey, serverKeys.publicKey, kEndpoint)
            .toUtf8());

    startWireGuard(server, u"wgsrv"_s, serverConfig);
    // Gives the server end a tunnel address, so the ping below has a target inside the tunnel.
    server.mustRun({u"ip"_s, u"addr"_s, u"add"_s, u"10.66.0.1/24"_s, u"dev"_s, u"wgsrv"_s});

    // The pid is kept for the service record, so the probe sees the tunnel service as running.
    const qint64 tunnelPid = startWireGuard(client, u"CorlixDev1"_s, clientConfig);
    client.mustRun({u"ip"_s, u"addr"_s, u"add"_s, u"10.66.0.2/24"_s, u"dev"_s, u"CorlixDev1"_s});
    // Full tunnel: the default route goes through CorlixDev1; the plain uplink stays as a worse one.
    client.mustRun({u"ip"_s, u"route"_s, u"add"_s, u"default"_s, u"dev"_s, u"CorlixDev1"_s});
    // Metric 200 ranks this uplink below the tunnel default route added just before, so the
    // primary route is CorlixDev1.
    client.mustRun({u"ip"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, kServerAddress, u"dev"_s, u"cli0"_s, u"metric"_s, u"200"_s});
    recordTunnelService("CorlixDev1", tunnelPid);

    // Another VPN on the same machine: a second tunnel with its running service, and a
    // Cloudflare-named adapter. A tunnel that is down and a stale service record do not count.
    recordTunnelService("OtherTunnel", startWireGuard(client, u"OtherTunnel"_s, QString()));
    recordTunnelService("Stale0", 0);
    client.mustRun({u"ip"_s, u"link"_s, u"add"_s, u"CloudflareWARP"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"peer9"_s});
    client.mustRun({u"ip"_s, u"link"_s, u"set"_s, u"CloudflareWARP"_s, u"up"_s});
    client.mustRun({u"ip"_s, u"link"_s, u"set"_s, u"peer9"_s, u"up"_s});
    // A tun device that is never brought up; it must not appear among the competing interfaces.
    client.mustRun({u"ip"_s, u"tuntap"_s, u"add"_s, u"dev"_s, u"Wintun7"_s, u"mode"_s, u"tun"_s});

    // Three pings through the tunnel drive the handshake and make both rx and tx non-zero.
    const auto ping = client.run({u"ping"_s, u"-c"_s, u"3"_s, u"-i"_s, u"0.2"_s, u"-W"_s, u"2"_s, u"10.66.0.1"_s});
    ASSERT_TRUE(ping.ok()) << ping.text().toStdString();

    const QJsonObject status = queryInside(client);
    // Printed so that a describe line the regex rejects can be read in the test output.
    std::cout << "describe: " << status.value(u"describe"_s).toString().toStdString() << std::endl;
    EXPECT_EQ(status.value(u"serviceState"_s).toString(), u"running"_s);
    EXPECT_TRUE(status.value(u"interfacePresent"_s).toBool());
    EXPECT_TRUE(status.value(u"hasRecentHandshake"_s).toBool());
    EXPECT_GT(status.value(u"rxBytes"_s).toInteger(), 0);
    EXPECT_GT(status.value(u"txBytes"_s).toInteger(), 0);
    EXPECT_EQ(status.value(u"runtimeEndpoint"_s).toString(), kEndpoint);
    EXPECT_EQ(status.value(u"configEndpoint"_s).toString(), kEndpoint);
    EXPECT_EQ(status.value(u"mode"_s).toString(), u"full_tunnel"_s);
    EXPECT_TRUE(status.value(u"isReallyConnected"_s).toBool());
    // Adapters and services are listed sorted; Wintun7, which is down, and Stale0, whose pid is 0,
    // are absent.
    EXPECT_EQ(strings(status.value(u"otherInterfaces"_s)), (QStringList{u"adapter:CloudflareWARP"_s, u"adapter:OtherTunnel"_s}));
    EXPECT_EQ(strings(status.value(u"otherServices"_s)), QStringList{u"service:WireGuardTunnel$OtherTunnel"_s});
    EXPECT_EQ(status.value(u"primaryRouteAlias"_s).toString(), u"CorlixDev1"_s);
    EXPECT_EQ(status.value(u"routeConflictHint"_s).toString(),
              u"Есть другой активный VPN-интерфейс или сервис. Он может мешать подключению Vantrel."_s);
    // The handshake age and traffic sizes change between runs, so the pattern allows any digits
    // and either unit for them.
    static const QRegularExpression line(
        u"^service=running, interface=present, handshake=\\d+ сек назад, traffic=rx \\d+(\\.\\d)? (B|KiB) / tx \\d+(\\.\\d)? (B|KiB), "
        "endpoint=10\\.203\\.0\\.1:51820, mode=full tunnel, "
        "competing=adapter:CloudflareWARP, adapter:OtherTunnel, service:WireGuardTunnel\\$OtherTunnel, primaryRoute=CorlixDev1$"_s);
    EXPECT_TRUE(line.match(status.value(u"describe"_s).toString()).hasMatch());

    // Taking the interface down stops the service as sc sees it, and hands the default
    // route back to the uplink.
    client.mustRun({u"ip"_s, u"link"_s, u"set"_s, u"CorlixDev1"_s, u"down"_s});
    // Once the interface is down, the service reads as stopped and the metric-200 uplink becomes
    // the primary route.
    const QJsonObject down = queryInside(client);
    EXPECT_EQ(down.value(u"serviceState"_s).toString(), u"stopped"_s);
    EXPECT_FALSE(down.value(u"isReallyConnected"_s).toBool());
    EXPECT_EQ(down.value(u"primaryRouteAlias"_s).toString(), u"cli0"_s);
}

}  // namespace
}  // namespace vantrel
