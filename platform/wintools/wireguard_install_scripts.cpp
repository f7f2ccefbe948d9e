// The WireGuard installation script: Start-Process runs winget elevated and waits for it.
// Start-Process passes on neither winget's output nor its exit code; only a winget that
// cannot be started makes it fail.

#include "app/backend/wireguard_install_script.h"
#include "platform/tool_resolution.h"
#include "platform/wintools/powershell_scripts.h"
#include "platform/wintools/tool.h"

#include <QFileInfo>
#include <QProcess>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

const QStringList kWingetArguments{
    u"install"_s, u"--id"_s, u"WireGuard.WireGuard"_s, u"-e"_s, u"--accept-source-agreements"_s, u"--accept-package-agreements"_s};

int installThroughWinget(const QString &) {
    const QString winget = resolveProgram(u"winget"_s);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);  // winget's own window, not ours
    process.start(winget, kWingetArguments);
    if (!QFileInfo(winget).isExecutable() || !process.waitForStarted()) {
        return powerShellError(
            u"Start-Process : This command cannot be run due to the error: The system cannot find the file specified."_s);
    }
    process.waitForFinished(-1);
    return 0;
}

}  // namespace

void addWireGuardInstallScripts(PowerShellScriptTable &table) {
    table << PowerShellScript{exactly(QString::fromUtf8(backend_scripts::kWireGuardInstallScript)), installThroughWinget};
}

}  // namespace vantrel::wintools
