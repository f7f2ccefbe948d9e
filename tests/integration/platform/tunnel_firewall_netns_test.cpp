// The tunnel service stand-in's firewall and DNS with real packets, in throwaway namespaces:
// a client brings CorlixDev1 up with `wireguard /installtunnelservice` against a real
// wireguard-go server, whose namespace also holds a listener and a resolver outside the
// tunnel (on the underlay, IPv4 and IPv6) and a resolver inside it. A configuration that
// claims everything blocks all but the tunnel, both ways, and DNS to anything but its own
// servers, whose resolver the namespace then uses; removing the service, or the service
// process ending, takes both away. Other configurations raise nothing, as on Windows.

#include "platform/host/service_record.h"

#include "tests/support/network_namespace.h"
#include "tests/support/temp_drive.h"
#include "tests/support/wireguard_peer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <unistd.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::NetworkNamespace;

const QString kManaged = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kStandIn = u"" VANTREL_WIREGUARD_STANDIN ""_s;
const QString kTable = u"vantrel_CorlixDev1"_s;

bool hostHas(const QString &tool) {
    return !QStandardPaths::findExecutable(tool, {u"/usr/sbin"_s, u"/usr/bin"_s, u"/sbin"_s, u"/bin"_s}).isEmpty();
}

// Gone, or a zombie its new parent has not reaped yet.
bool processEnded(pid_t pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

bool eventually(const std::function<bool()> &state) {
    const QDeadlineTimer deadline(20000);
    while (!state()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

class TunnelFirewallInNamespaces : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        for (const QString &tool : {u"nft"_s, u"dnsmasq"_s, u"dig"_s, u"curl"_s, u"python3"_s, u"wireguard-go"_s}) {
            if (!hostHas(tool)) GTEST_SKIP() << "the host has no " << tool.toStdString();
        }
        server = std::make_unique<NetworkNamespace>(u"fwsrv"_s);
        client = std::make_unique<NetworkNamespace>(u"fwcli"_s);
        keys = test::generateKeys();
        peer = std::make_unique<test::WireGuardServer>(*server, *client, keys.publicKey);
        // The underlay in IPv6 too; addresses usable at once.
        server->mustRun({u"ip"_s, u"addr"_s, u"add"_s, u"fd03::1/64"_s, u"dev"_s, u"srv0"_s, u"nodad"_s});
        client->mustRun({u"ip"_s, u"addr"_s, u"add"_s, u"fd03::2/64"_s, u"dev"_s, u"cli0"_s, u"nodad"_s});
        // Outside the tunnel: a listener each side of the underlay and a resolver; inside it, the
        // tunnel's resolver. Each resolver answers every name with its own address.
        server->start({u"python3"_s, u"-m"_s, u"http.server"_s, u"--bind"_s, u"::"_s, u"--directory"_s, work.path(), u"8080"_s});
        client->start({u"python3"_s, u"-m"_s, u"http.server"_s, u"--bind"_s, u"::"_s, u"--directory"_s, work.path(), u"8081"_s});
        startResolver(u"10.203.0.1"_s);
        startResolver(u"10.66.0.1"_s);
        ASSERT_TRUE(eventually([&] { return reachable(*client, u"http://10.203.0.1:8080/"_s); }));
        ASSERT_TRUE(eventually([&] { return reachable(*server, u"http://[fd03::2]:8081/"_s); }));
        ASSERT_TRUE(eventually([&] { return lookup(u"10.203.0.1"_s) == u"10.203.0.1"_s; }));
        originalResolvConf = resolvConf();
    }

    void startResolver(const QString &address) {
        server->start({u"dnsmasq"_s, u"--keep-in-foreground"_s, u"--conf-file=/dev/null"_s, u"--pid-file="_s, u"--no-resolv"_s,
                       u"--no-hosts"_s, u"--bind-dynamic"_s, u"--listen-address="_s + address, u"--address=/#/"_s + address,
                       u"--user=nobody"_s, u"--group=nogroup"_s});
    }

    void writeConfig(const QString &peers, const QString &dns = u"10.66.0.1"_s) {
        drive.writeFile(
            kManaged, u"[Interface]\nPrivateKey = %1\nAddress = 10.66.0.2/32\nDNS = %2\n\n%3"_s.arg(keys.privateKey, dns, peers).toUtf8());
    }
    QString onlyPeer(const QString &allowedIps) const {
        return u"[Peer]\nPublicKey = %1\nAllowedIPs = %2\nEndpoint = %3\n"_s.arg(peer->keys.publicKey, allowedIps,
                                                                                 test::WireGuardServer::endpoint);
    }

    test::CommandOutput standIn(const QStringList &arguments) const { return client->run(QStringList{kStandIn} + arguments, {}, 60000); }
    void install() {
        const test::CommandOutput installed = standIn({u"/installtunnelservice"_s, kManaged});
        ASSERT_EQ(installed.exitCode, 0) << installed.text().toStdString();
    }

    static bool reachable(const NetworkNamespace &from, const QString &url) {
        return from.run({u"curl"_s, u"-s"_s, u"-o"_s, u"/dev/null"_s, u"--max-time"_s, u"3"_s, url}).ok();
    }
    // The answer of the resolver at `server`, or of the namespace's own one; empty when none came.
    QString lookup(const QString &resolver = {}) const {
        QStringList command{u"dig"_s, u"+short"_s, u"+time=2"_s, u"+tries=1"_s};
        if (!resolver.isEmpty()) command << u"@"_s + resolver;
        const test::CommandOutput answer = client->run(command << u"anything.test"_s);
        return answer.ok() ? answer.standardOutput.trimmed() : QString();
    }
    bool firewallUp() const { return client->run({u"nft"_s, u"list"_s, u"ruleset"_s}).standardOutput.contains(kTable); }
    QString resolvConf() const { return client->run({u"cat"_s, u"/etc/resolv.conf"_s}).standardOutput; }
    long serviceProcess() const { return host::readServiceRecord("WireGuardTunnel$CorlixDev1").value_or(host::ServiceRecord{}).processId; }

    void expectProtected() {
        EXPECT_TRUE(firewallUp());
        EXPECT_TRUE(client->run({u"ping"_s, u"-c"_s, u"2"_s, u"-i"_s, u"0.2"_s, u"-W"_s, u"2"_s, u"10.66.0.1"_s}).ok())
            << "the tunnel carries";
        EXPECT_FALSE(reachable(*client, u"http://10.203.0.1:8080/"_s)) << "IPv4 around the tunnel";
        EXPECT_FALSE(reachable(*client, u"http://[fd03::1]:8080/"_s)) << "IPv6 around the tunnel";
        EXPECT_FALSE(reachable(*server, u"http://[fd03::2]:8081/"_s)) << "into the client around the tunnel";
        EXPECT_EQ(lookup(u"10.203.0.1"_s), QString()) << "DNS to another resolver";
        EXPECT_EQ(lookup(u"10.66.0.1"_s), u"10.66.0.1"_s) << "DNS to the configuration's resolver";
        EXPECT_EQ(resolvConf(), u"nameserver 10.66.0.1\n"_s);
        EXPECT_EQ(lookup(), u"10.66.0.1"_s) << "the namespace asks the tunnel's resolver";
    }
    void expectUnprotected() {
        EXPECT_FALSE(firewallUp());
        EXPECT_EQ(resolvConf(), originalResolvConf);
        EXPECT_TRUE(reachable(*client, u"http://[fd03::1]:8080/"_s));
        EXPECT_TRUE(reachable(*server, u"http://[fd03::2]:8081/"_s));
        EXPECT_EQ(lookup(u"10.203.0.1"_s), u"10.203.0.1"_s);
    }

    QTemporaryDir work;
    test::TempDrive drive;
    std::unique_ptr<NetworkNamespace> server;
    std::unique_ptr<NetworkNamespace> client;
    test::KeyPair keys;
    std::unique_ptr<test::WireGuardServer> peer;
    QString originalResolvConf;
};

TEST_F(TunnelFirewallInNamespaces, ClaimingEverythingBlocksAllButTheTunnelUntilTheServiceIsRemoved) {
    writeConfig(onlyPeer(u"0.0.0.0/0, ::/0"_s));
    install();
    expectProtected();
    const test::CommandOutput removed = standIn({u"/uninstalltunnelservice"_s, u"CorlixDev1"_s});
    EXPECT_EQ(removed.exitCode, 0) << removed.text().toStdString();
    expectUnprotected();
}

TEST_F(TunnelFirewallInNamespaces, AServiceProcessThatEndsTakesItsFirewallAndDnsAlong) {
    writeConfig(onlyPeer(u"0.0.0.0/0"_s));
    install();
    ASSERT_TRUE(firewallUp());
    ::kill(static_cast<pid_t>(serviceProcess()), SIGTERM);
    EXPECT_TRUE(eventually([&] { return !firewallUp() && resolvConf() == originalResolvConf; }));
    expectUnprotected();

    // Killed outright it cannot clean up: the next uninstall does.
    install();
    ASSERT_TRUE(firewallUp());
    const auto killed = static_cast<pid_t>(serviceProcess());
    ::kill(killed, SIGKILL);
    EXPECT_TRUE(eventually([&] { return processEnded(killed); }));
    EXPECT_TRUE(firewallUp());
    EXPECT_EQ(standIn({u"/uninstalltunnelservice"_s, u"CorlixDev1"_s}).exitCode, 0);
    expectUnprotected();
}

TEST_F(TunnelFirewallInNamespaces, ConfigurationsThatDoNotClaimEverythingRaiseNoFirewall) {
    const struct {
        const char *name;
        QString peers;
    } cases[] = {
        {"the two IPv4 halves", onlyPeer(u"0.0.0.0/1, 128.0.0.0/1"_s)},
        {"two peers",
         onlyPeer(u"0.0.0.0/0, ::/0"_s) + u"\n[Peer]\nPublicKey = %1\nAllowedIPs = 10.99.0.0/16\n"_s.arg(test::generateKeys().publicKey)},
        {"no peer", QString()},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        writeConfig(row.peers);
        install();
        EXPECT_FALSE(firewallUp());
        EXPECT_TRUE(reachable(*client, u"http://[fd03::1]:8080/"_s)) << "IPv6 goes around the tunnel";
        EXPECT_EQ(lookup(u"10.203.0.1"_s), u"10.203.0.1"_s);
        EXPECT_EQ(standIn({u"/uninstalltunnelservice"_s, u"CorlixDev1"_s}).exitCode, 0);
    }
}

}  // namespace
}  // namespace vantrel
