// The Linux task script, tools/vantrel_vpn_task.sh, run inside a throwaway network namespace
// so that "another VPN is active" depends only on interfaces the test makes there. Most
// cases drive stand-ins of sc and wireguard.exe written by the test; the last one runs the
// build's own stand-ins, which cannot bring a tunnel up without a configuration.

#include "tests/support/temp_drive.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

const QString kScript = QString::fromUtf8(VANTREL_BUILD_TASK_SCRIPT);

// Returns the tool's exit code, or -1 when it runs longer than 30 seconds or does not exit
// normally. The table's expected codes never use -1, so a hang or a crash fails every case. The
// tool's output goes straight to the test's own output.
int runTool(const QStringList &command, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(30000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A network namespace of its own, removed again even when the test fails.
class NetNamespace {
public:
    // The process id and a counter shared by all instances make each name distinct, both between
    // test processes running at once and between the namespaces one process creates in turn.
    // Because `ip netns add` normally needs root, `created` is false when it fails, and the caller
    // has to check it.
    NetNamespace() : _name(u"vtask-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++_counter)) {
        created = runTool({u"ip"_s, u"netns"_s, u"add"_s, _name}) == 0;
    }
    // Deletes the namespace in the destructor, so it also goes away when an ASSERT leaves the test
    // body early.
    ~NetNamespace() { runTool({u"ip"_s, u"netns"_s, u"del"_s, _name}); }

    // Prefixes `command` with `ip netns exec <name>`, so the command sees only the interfaces of
    // this namespace.
    QStringList exec(const QStringList &command) const { return QStringList{u"ip"_s, u"netns"_s, u"exec"_s, _name} + command; }
    // A tunnel interface (tun: link type "none") named `name`, up or down.
    bool addTunnel(const QString &name, bool up) const {
        // Creates the device inside the namespace. A device that is not brought up stays down, and
        // the script has to tell the two states apart. The method returns false if either step
        // fails.
        if (runTool(exec({u"ip"_s, u"tuntap"_s, u"add"_s, u"dev"_s, name, u"mode"_s, u"tun"_s})) != 0) {
            return false;
        }
        return !up || runTool(exec({u"ip"_s, u"link"_s, u"set"_s, name, u"up"_s})) == 0;
    }

    bool created = false;

private:
    static inline std::atomic<int> _counter{0};
    QString _name;
};

// Appends every call, written as "sc <arguments>", to `calls` beside the script. The contents of
// `sc_mode` choose the reply. "installed" reports the service as running, and any mode not named,
// such as the table's "broken", prints only to stderr.
constexpr char kFakeSc[] = R"sh(#!/bin/sh
here=$(dirname "$0")
echo "sc $*" >> "$here/calls"
case "$(cat "$here/sc_mode")" in
  installed) echo "SERVICE_NAME: $2"; echo "        STATE              : 4  RUNNING"; exit 0 ;;
  missing) echo "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:"; exit 36 ;;
  *) echo "no stand-in" >&2; exit 49 ;;
esac
)sh";

constexpr char kFakeWireGuard[] = R"sh(#!/bin/sh
here=$(dirname "$0")
echo "wireguard $*" >> "$here/calls"
exit "$(cat "$here/wireguard_exit")"
)sh";

class FakeTools {
public:
    // Both scripts get owner-only read, write and execute permissions. The mode files stay plain
    // data that the scripts read on every call.
    FakeTools(const QByteArray &scMode, int wireGuardExit) {
        write(u"sc"_s, kFakeSc, true);
        write(u"wireguard"_s, kFakeWireGuard, true);
        write(u"sc_mode"_s, scMode, false);
        write(u"wireguard_exit"_s, QByteArray::number(wireGuardExit), false);
    }
    QString path() const { return _dir.path(); }
    QStringList calls() const {
        QFile file(_dir.filePath(u"calls"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }

private:
    void write(const QString &name, const QByteArray &content, bool executable) const {
        QFile file(_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        if (executable) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QTemporaryDir _dir;
};

const QString kQuery = u"sc query WireGuardTunnel$CorlixDev1"_s;
const QString kInstall = u"wireguard /installtunnelservice C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kUninstall = u"wireguard /uninstalltunnelservice CorlixDev1"_s;
// WireGuard installs its tunnel services to start with the machine; ours starts on demand.
const QString kStartOnDemand = u"sc config WireGuardTunnel$CorlixDev1 start= demand"_s;
const QString kStartAutomatically = u"sc config WireGuardTunnel$CorlixDev1 start= auto"_s;

TEST(VpnTaskScriptTest, ExitCodeContractThroughTheToolStandIns) {
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray scMode;
        int wireGuardExit;
        QString tunnel;  // a tunnel interface made in the namespace first
        bool tunnelUp;
        int expected;
        QStringList calls;
    };
    const QStringList connect{u"-Action"_s, u"Connect"_s};
    const QStringList disconnect{u"-Action"_s, u"Disconnect"_s};
    const QStringList startAutomatic{u"-Action"_s, u"StartAutomatic"_s};
    const QStringList startOnDemand{u"-Action"_s, u"StartOnDemand"_s};
    // Exit code 0 means success, 1 means failure, and 2 means another VPN is up. The "another VPN
    // is up" case expects no calls, so that check comes before any sc query. The same interface
    // left down, or named like our own tunnel, does not count as another VPN.
    const std::vector<Case> cases{
        // The fake sc refuses every command in "missing" mode: a refused start type does not fail the connect.
        {"connect installs the tunnel service", connect, "missing", 0, {}, false, 0, {kQuery, kInstall, kStartOnDemand}},
        {"connect replaces a tunnel service left from before",
         connect,
         "installed",
         0,
         {},
         false,
         0,
         {kQuery, kUninstall, kInstall, kStartOnDemand}},
        {"connect whose install fails", connect, "missing", 1, {}, false, 1, {kQuery, kInstall}},
        {"connect without an answer from sc fails honestly", connect, "broken", 0, {}, false, 1, {kQuery}},
        {"another VPN is up", connect, "missing", 0, u"othervpn0"_s, true, 2, {}},
        {"another tunnel that is down is no VPN", connect, "missing", 0, u"othervpn0"_s, false, 0, {kQuery, kInstall, kStartOnDemand}},
        {"our own tunnel is no other VPN",
         connect,
         "installed",
         0,
         u"CorlixDev1"_s,
         true,
         0,
         {kQuery, kUninstall, kInstall, kStartOnDemand}},
        {"disconnect removes the tunnel service", disconnect, "installed", 0, {}, false, 0, {kQuery, kUninstall}},
        {"disconnect with nothing installed", disconnect, "missing", 0, {}, false, 0, {kQuery}},
        {"disconnect ignores another VPN", disconnect, "missing", 0, u"othervpn0"_s, true, 0, {kQuery}},
        {"disconnect whose removal fails", disconnect, "installed", 3, {}, false, 1, {kQuery, kUninstall}},
        {"disconnect without an answer from sc", disconnect, "broken", 0, {}, false, 1, {kQuery}},
        {"start automatic sets an installed tunnel service to auto",
         startAutomatic,
         "installed",
         0,
         {},
         false,
         0,
         {kQuery, kStartAutomatically}},
        {"start automatic needs an installed tunnel service", startAutomatic, "missing", 0, {}, false, 1, {kQuery}},
        {"start on demand sets it back", startOnDemand, "installed", 0, {}, false, 0, {kQuery, kStartOnDemand}},
        {"start on demand with nothing installed", startOnDemand, "missing", 0, {}, false, 0, {kQuery}},
        {"start type without an answer from sc", startOnDemand, "broken", 0, {}, false, 1, {kQuery}},
        {"unknown action", {u"-Action"_s, u"Restart"_s}, "missing", 0, {}, false, 1, {}},
        {"no action", {}, "missing", 0, {}, false, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetNamespace ns;
        // ASSERT ends the whole test here, so none of the remaining cases run either.
        ASSERT_TRUE(ns.created);
        if (!c.tunnel.isEmpty()) {
            ASSERT_TRUE(ns.addTunnel(c.tunnel, c.tunnelUp));
        }
        FakeTools tools(c.scMode, c.wireGuardExit);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VANTREL_WINTOOLS_DIR"_s, tools.path());
        EXPECT_EQ(runTool(ns.exec(QStringList{kScript} + c.arguments), environment), c.expected);
        EXPECT_EQ(tools.calls(), c.calls);
    }
}

TEST(VpnTaskScriptTest, ConnectFailsWhenTheStandInsCannotBringTheTunnelUp) {
    // The build's own stand-ins beside the script, a drive without any tunnel configuration.
    TempDrive drive;
    NetNamespace ns;
    ASSERT_TRUE(ns.created);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"VANTREL_WINTOOLS_DIR"_s);
    const int code = runTool(ns.exec({kScript, u"-Action"_s, u"Connect"_s}), environment);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 2);
    EXPECT_NE(code, -1);
}

}  // namespace
}  // namespace vantrel::test
