// The tunnel service control end to end in throwaway namespaces: vantrelctl in a client
// namespace brings CorlixDev1 up against a real wireguard-go server through the stand-ins
// (directly as root, or as an ordinary user, from an installed copy, through the real
// VantrelService running as root in the same namespace), traffic flows through the tunnel
// with the tunnel service's firewall and DNS in force, and disconnect leaves the namespace
// as it was. A second tunnel that is up blocks the connect with its label.

#include "platform/host/service_record.h"

#include "tests/support/network_namespace.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_drive.h"
#include "tests/support/wireguard_peer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::NetworkNamespace;

// The managed configuration path. SetUp writes it, and the last test rewrites it with a broken
// peer key.
const QString kManaged = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kBackendLog = u"C:\\ProgramData\\Corlix\\backend.log"_s;
const QString kCtl = u"" VANTREL_CTL_BINARY ""_s;
// 240000 ms is four minutes for each vantrelctl run.
constexpr int kCtlTimeoutMs = 240000;

class TunnelControlInNamespaces : public ::testing::Test {
protected:
    // Without root the test is skipped before any namespace is made. The peer is built after both
    // namespaces because it needs both, and it gets the client's public key. The file written
    // afterwards holds the client's private key, the server's public key and the server endpoint.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        server = std::make_unique<NetworkNamespace>(u"tcsrv"_s);
        client = std::make_unique<NetworkNamespace>(u"tccli"_s);
        const test::KeyPair keys = test::generateKeys();
        peer = std::make_unique<test::WireGuardServer>(*server, *client, keys.publicKey);
        // The managed file as provisioning writes it: wg-quick and Windows-only keys included.
        drive.writeFile(
            kManaged,
            u"[Interface]\r\nPrivateKey = %1\r\nAddress = 10.66.0.2/32\r\nDNS = 10.66.0.1\r\nMTU = 1380\r\n"
            "ExcludedApplications = chrome.exe\r\n\r\n[Peer]\r\nPublicKey = %2\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\n"
            "Endpoint = %3\r\nPersistentKeepalive = 25\r\n"_s.arg(keys.privateKey, peer->keys.publicKey, test::WireGuardServer::endpoint)
                .toUtf8());
    }

    // Runs vantrelctl inside the client namespace with the long timeout, passing no extra
    // environment.
    test::CommandOutput ctl(const QStringList &arguments) const { return client->run(QStringList(kCtl) + arguments, {}, kCtlTimeoutMs); }

    // Returns the whole route table as text. expectDisconnected compares it verbatim with
    // initialRoutes.
    QString routes() const { return client->run({u"ip"_s, u"route"_s, u"show"_s}).standardOutput; }
    bool tunnelLinkExists() const { return client->run({u"ip"_s, u"link"_s, u"show"_s, u"CorlixDev1"_s}).ok(); }
    // Sends two pings 0.2 s apart and waits up to 2 s for each. ok() holds only if ping exits
    // successfully.
    bool pingThroughTunnel() const {
        return client->run({u"ping"_s, u"-c"_s, u"2"_s, u"-i"_s, u"0.2"_s, u"-W"_s, u"2"_s, test::WireGuardServer::tunnelAddress}).ok();
    }

    // Connected: the interface, its routes and the endpoint kept outside; traffic goes through.
    void expectConnected() {
        // The MTU matches "MTU = 1380" in the managed file written by SetUp.
        EXPECT_TRUE(client->run({u"ip"_s, u"link"_s, u"show"_s, u"CorlixDev1"_s}).standardOutput.contains(u"mtu 1380"_s));
        const QString table = routes();
        EXPECT_TRUE(table.contains(u"0.0.0.0/1 dev CorlixDev1"_s)) << table.toStdString();
        EXPECT_TRUE(table.contains(u"128.0.0.0/1 dev CorlixDev1"_s)) << table.toStdString();
        // The endpoint host route through cli0 keeps the encrypted packets out of the tunnel. Both
        // ways ip prints that route are accepted.
        EXPECT_TRUE(table.contains(u"10.203.0.1 via 10.203.0.1 dev cli0"_s) || table.contains(u"10.203.0.1 dev cli0"_s))
            << table.toStdString();
        // Asks the kernel which device it would use for the server's tunnel address, which must be
        // the tunnel interface.
        EXPECT_TRUE(client->run({u"ip"_s, u"route"_s, u"get"_s, test::WireGuardServer::tunnelAddress})
                        .standardOutput.contains(u"dev CorlixDev1"_s));
        EXPECT_TRUE(pingThroughTunnel());
        // The record is looked up under the service name, "$" included, as a running tunnel
        // service writes it.
        const auto record = host::readServiceRecord("WireGuardTunnel$CorlixDev1");
        ASSERT_TRUE(record.has_value());
        EXPECT_GT(record->processId, 0);
        const test::CommandOutput status = ctl({u"status"_s});
        EXPECT_TRUE(status.standardOutput.startsWith(u"service=running, interface=present, handshake="_s)) << status.text().toStdString();
        // One peer claiming everything: the tunnel service's firewall and its DNS.
        EXPECT_TRUE(status.standardOutput.trimmed().endsWith(u", leakProtection=true"_s)) << status.text().toStdString();
        EXPECT_TRUE(firewallUp());
        // The resolver file must hold only the DNS server from the managed file.
        EXPECT_EQ(client->run({u"cat"_s, u"/etc/resolv.conf"_s}).standardOutput, u"nameserver 10.66.0.1\n"_s);
    }

    // Looks for a ruleset entry whose name includes the tunnel name.
    bool firewallUp() const { return client->run({u"nft"_s, u"list"_s, u"ruleset"_s}).standardOutput.contains(u"vantrel_CorlixDev1"_s); }

    // This relies on initialRoutes having been captured before the connect; otherwise the route
    // check compares against an empty string.
    void expectDisconnected() {
        EXPECT_FALSE(tunnelLinkExists());
        EXPECT_EQ(routes(), initialRoutes);
        EXPECT_FALSE(firewallUp());
        // The earlier resolver content is not recorded, so the check only requires that the
        // tunnel's DNS server is gone.
        EXPECT_NE(client->run({u"cat"_s, u"/etc/resolv.conf"_s}).standardOutput, u"nameserver 10.66.0.1\n"_s);
        EXPECT_FALSE(host::readServiceRecord("WireGuardTunnel$CorlixDev1").has_value());
        // No tunnel service process is left in the client namespace.
        for (const QString &pid :
             test::runCommand({u"ip"_s, u"netns"_s, u"pids"_s, client->name()}).standardOutput.split(u'\n', Qt::SkipEmptyParts)) {
            QFile commandLine(u"/proc/%1/cmdline"_s.arg(pid.trimmed()));
            // A process can exit between the listing and the open, so an unreadable entry is
            // skipped.
            if (!commandLine.open(QIODevice::ReadOnly)) continue;
            EXPECT_FALSE(commandLine.readAll().contains("/tunnelservice")) << pid.toStdString();
        }
    }

    test::TempDrive drive;
    std::unique_ptr<NetworkNamespace> server;
    std::unique_ptr<NetworkNamespace> client;
    std::unique_ptr<test::WireGuardServer> peer;
    QString initialRoutes;
};

// The direct path as root: connect, check the full connected state and the log, then disconnect
// and check that everything is back.
TEST_F(TunnelControlInNamespaces, ElevatedClientConnectsAndDisconnectsDirectly) {
    initialRoutes = routes();
    const test::CommandOutput connected = ctl({u"tunnel"_s, u"up"_s});
    ASSERT_EQ(connected.exitCode, 0) << connected.text().toStdString() << drive.readFile(kBackendLog).toStdString();
    expectConnected();
    const QString log = QString::fromUtf8(drive.readFile(kBackendLog));
    EXPECT_TRUE(log.contains(u"isAdmin=true"_s));
    // Either a note that the DNS was not applied or an empty note after "::" is accepted.
    EXPECT_TRUE(log.contains(u"wireguard install ec=0 :: note: DNS 10.66.0.1 not applied"_s) ||
                log.contains(u"wireguard install ec=0 :: \n"_s));
    EXPECT_TRUE(log.contains(u"=== CONNECT OK ==="_s));

    const test::CommandOutput disconnected = ctl({u"tunnel"_s, u"down"_s});
    ASSERT_EQ(disconnected.exitCode, 0) << disconnected.text().toStdString();
    expectDisconnected();
    EXPECT_TRUE(QString::fromUtf8(drive.readFile(kBackendLog)).contains(u"=== DISCONNECT OK ==="_s));
}

TEST_F(TunnelControlInNamespaces, OrdinaryUserGoesThroughTheService) {
    // What the installer provides: a token every user can read, and the shared directory
    // (log included) open to every local user.
    drive.writeFile(u"C:\\ProgramData\\Corlix\\service_token"_s, "netns-test-token-0123456789abcdef\n");
    ::chmod(drive.root().toLocal8Bit().constData(), 0755);
    ::chmod(drive.native(u"C:\\ProgramData\\Corlix"_s).toLocal8Bit().constData(), 0777);
    // The service runs as root inside the client namespace, so it acts on the same network state
    // that the checks read.
    client->start({u"" VANTREL_SERVICE_BINARY ""_s, u"--task-script"_s, u"" VANTREL_TASK_SCRIPT ""_s});
    const QDeadlineTimer deadline(60000);
    while (!drive.readFile(kBackendLog).contains("service listening on 127.0.0.1:48737") && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(drive.readFile(kBackendLog).contains("service listening on 127.0.0.1:48737"));
    initialRoutes = routes();
    const test::OrdinaryUser user;
    // Runs the user's installed copy. VANTREL_DRIVE_C points it at the same drive root, so it
    // finds the same token, configuration and log as the service.
    const auto userCtl = [&](const QString &action) {
        const QStringList command{user.installed(u"vantrelctl"_s), u"tunnel"_s, action};
        return client->run(user.command(command, {u"VANTREL_DRIVE_C="_s + drive.root()}), {}, kCtlTimeoutMs);
    };

    const test::CommandOutput connected = userCtl(u"up"_s);
    ASSERT_EQ(connected.exitCode, 0) << connected.text().toStdString() << drive.readFile(kBackendLog).toStdString();
    expectConnected();
    const QString log = QString::fromUtf8(drive.readFile(kBackendLog));
    // The log must show that the client did not run elevated and that both the connect request and
    // the service's task succeeded.
    EXPECT_TRUE(log.contains(u"isAdmin=false"_s));
    EXPECT_TRUE(log.contains(u"native service connect ok=true http=200 exit=0 msg=connect task accepted"_s));
    EXPECT_TRUE(log.contains(u"service task action Connect exit=0"_s));

    const test::CommandOutput disconnected = userCtl(u"down"_s);
    ASSERT_EQ(disconnected.exitCode, 0) << disconnected.text().toStdString() << drive.readFile(kBackendLog).toStdString();
    expectDisconnected();
    EXPECT_TRUE(QString::fromUtf8(drive.readFile(kBackendLog)).contains(u"service task action Disconnect exit=0"_s));
}

TEST_F(TunnelControlInNamespaces, AnotherTunnelThatIsUpBlocksTheConnect) {
    // Another WireGuard interface is brought up first. The connect must refuse, and the refusal is
    // expected to name that interface with the "adapter:" prefix.
    test::startWireGuard(*client, u"OtherVpn0"_s, QString());
    initialRoutes = routes();
    const test::CommandOutput refused = ctl({u"tunnel"_s, u"up"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.standardError.startsWith(u"Другой VPN уже активен: adapter:OtherVpn0. Vantrel не будет включаться поверх него"_s))
        << refused.text().toStdString();
    // A refused connect must leave no tunnel interface, no route change and no service record.
    EXPECT_FALSE(tunnelLinkExists());
    EXPECT_EQ(routes(), initialRoutes);
    EXPECT_FALSE(host::readServiceRecord("WireGuardTunnel$CorlixDev1").has_value());
}

// Runs the wireguard command directly instead of through vantrelctl, so the failure comes from
// install itself.
TEST_F(TunnelControlInNamespaces, FailedInstallLeavesNothingBehind) {
    initialRoutes = routes();
    // A peer key wg refuses: the interface is already up when the configuration fails.
    QByteArray config = drive.readFile(kManaged);
    // Swapping the peer key for "not-a-key" makes wg setconf fail after the interface already
    // exists. expectDisconnected then checks that nothing was left behind.
    config.replace(peer->keys.publicKey.toUtf8(), "not-a-key");
    drive.writeFile(kManaged, config);
    const test::CommandOutput install = client->run({u"" VANTREL_WIREGUARD_STANDIN ""_s, u"/installtunnelservice"_s, kManaged});
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_TRUE(install.standardError.startsWith(u"Error: wg setconf CorlixDev1 /dev/stdin failed"_s)) << install.text().toStdString();
    expectDisconnected();
}

}  // namespace
}  // namespace vantrel
