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
namespace {

const QString kScript = QStringLiteral(VANTREL_BUILD_TASK_SCRIPT);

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
    NetNamespace() : _name(QStringLiteral("vtask-%1-%2").arg(QCoreApplication::applicationPid()).arg(++_counter)) {
        created = runTool({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), _name}) == 0;
    }
    ~NetNamespace() { runTool({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), _name}); }

    QStringList exec(const QStringList &command) const {
        return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), _name} + command;
    }
    // A tunnel interface (tun: link type "none") named `name`, up or down.
    bool addTunnel(const QString &name, bool up) const {
        if (runTool(exec({QStringLiteral("ip"), QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), name,
                          QStringLiteral("mode"), QStringLiteral("tun")})) != 0) {
            return false;
        }
        return !up || runTool(exec({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")})) == 0;
    }

    bool created = false;

private:
    static inline std::atomic<int> _counter{0};
    QString _name;
};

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
    FakeTools(const QByteArray &scMode, int wireGuardExit) {
        write(QStringLiteral("sc"), kFakeSc, true);
        write(QStringLiteral("wireguard"), kFakeWireGuard, true);
        write(QStringLiteral("sc_mode"), scMode, false);
        write(QStringLiteral("wireguard_exit"), QByteArray::number(wireGuardExit), false);
    }
    QString path() const { return _dir.path(); }
    QStringList calls() const {
        QFile file(_dir.filePath(QStringLiteral("calls")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                              : QStringList();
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

const QString kQuery = QStringLiteral("sc query WireGuardTunnel$CorlixDev1");
const QString kInstall = QStringLiteral("wireguard /installtunnelservice C:\\ProgramData\\Corlix\\CorlixDev1.conf");
const QString kUninstall = QStringLiteral("wireguard /uninstalltunnelservice CorlixDev1");
// WireGuard installs its tunnel services to start with the machine; ours starts on demand.
const QString kStartOnDemand = QStringLiteral("sc config WireGuardTunnel$CorlixDev1 start= demand");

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
    const QStringList connect{QStringLiteral("-Action"), QStringLiteral("Connect")};
    const QStringList disconnect{QStringLiteral("-Action"), QStringLiteral("Disconnect")};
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
        {"another VPN is up", connect, "missing", 0, QStringLiteral("othervpn0"), true, 2, {}},
        {"another tunnel that is down is no VPN",
         connect,
         "missing",
         0,
         QStringLiteral("othervpn0"),
         false,
         0,
         {kQuery, kInstall, kStartOnDemand}},
        {"our own tunnel is no other VPN",
         connect,
         "installed",
         0,
         QStringLiteral("CorlixDev1"),
         true,
         0,
         {kQuery, kUninstall, kInstall, kStartOnDemand}},
        {"disconnect removes the tunnel service", disconnect, "installed", 0, {}, false, 0, {kQuery, kUninstall}},
        {"disconnect with nothing installed", disconnect, "missing", 0, {}, false, 0, {kQuery}},
        {"disconnect ignores another VPN", disconnect, "missing", 0, QStringLiteral("othervpn0"), true, 0, {kQuery}},
        {"disconnect whose removal fails", disconnect, "installed", 3, {}, false, 1, {kQuery, kUninstall}},
        {"disconnect without an answer from sc", disconnect, "broken", 0, {}, false, 1, {kQuery}},
        {"unknown action", {QStringLiteral("-Action"), QStringLiteral("Restart")}, "missing", 0, {}, false, 1, {}},
        {"no action", {}, "missing", 0, {}, false, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetNamespace ns;
        ASSERT_TRUE(ns.created);
        if (!c.tunnel.isEmpty()) {
            ASSERT_TRUE(ns.addTunnel(c.tunnel, c.tunnelUp));
        }
        FakeTools tools(c.scMode, c.wireGuardExit);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTREL_WINTOOLS_DIR"), tools.path());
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
    environment.remove(QStringLiteral("VANTREL_WINTOOLS_DIR"));
    const int code = runTool(ns.exec({kScript, QStringLiteral("-Action"), QStringLiteral("Connect")}), environment);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 2);
    EXPECT_NE(code, -1);
}

}  // namespace
}  // namespace vantrel::test
