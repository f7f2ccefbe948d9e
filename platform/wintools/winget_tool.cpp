// winget: "--version", and "install --id WireGuard.WireGuard -e ..." which installs the
// stand-in WireGuard the way the real package leaves a machine: wireguard.exe and wg.exe in
// C:\Program Files\WireGuard, here links to the stand-ins. It needs the host's wg and
// wireguard-go, which do the real work; without them the install fails as winget reports a
// failed installer.

#include "platform/host/drive_map.h"
#include "platform/tool_resolution.h"
#include "platform/wintools/host_command.h"
#include "platform/wintools/tool.h"

#include <QDir>
#include <QFile>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

const QString kVersion = u"v1.7.10861"_s;
const QString kWireGuardPackage = u"WireGuard.WireGuard"_s;
const QString kInstallDirectory = u"C:\\Program Files\\WireGuard"_s;
// winget fails with HRESULTs of its own facility (0x8A15....); the client only tells zero
// from non-zero.
constexpr int kWingetFailure = static_cast<int>(0x8A150014u);

struct InstalledLink {
    QString name;  // in the install directory
    QString tool;  // stand-in it points at
};
const InstalledLink kInstalledLinks[] = {{u"wireguard.exe"_s, u"wireguard"_s}, {u"wg.exe"_s, u"wg"_s}};

bool hostCanRunTunnels() {
    return !findHostProgram(u"wg"_s).isEmpty() && !findHostProgram(u"wireguard-go"_s).isEmpty();
}

bool placeLink(const QString &directory, const InstalledLink &link) {
    const QString path = directory + u'/' + link.name;
    QFile::remove(path);
    return QFile::link(wintoolsDirectory() + u'/' + link.tool, path);
}

int installWireGuard() {
    writeOut(u"Found WireGuard [WireGuard.WireGuard] Version 0.5.3\r\n"_s);
    if (!hostCanRunTunnels()) {
        writeOut(u"Installer failed with exit code: 1603\r\n"_s);
        return kWingetFailure;
    }
    const QString directory = QString::fromStdString(host::nativePathOf(kInstallDirectory.toStdString()));
    bool placed = QDir().mkpath(directory);
    for (const InstalledLink &link : kInstalledLinks) placed = placed && placeLink(directory, link);
    if (!placed) {
        writeOut(u"Installer failed with exit code: 5\r\n"_s);
        return kWingetFailure;
    }
    writeOut(u"Successfully installed\r\n"_s);
    return 0;
}

// The value after `--id`, or none.
QString packageId(const QStringList &arguments) {
    const qsizetype at = arguments.indexOf(u"--id"_s);
    return at >= 0 ? arguments.value(at + 1) : QString();
}

}  // namespace

int wingetMain(const QStringList &arguments) {
    if (arguments == QStringList{u"--version"_s}) {
        writeOut(kVersion + u"\r\n"_s);
        return 0;
    }
    if (arguments.value(0) == u"install"_s && packageId(arguments) == kWireGuardPackage) return installWireGuard();
    writeOut(u"No package found matching input criteria.\r\n"_s);
    return kWingetFailure;
}

}  // namespace vantrel::wintools
