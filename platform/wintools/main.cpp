// vantrel-wintools: stand-ins for the Windows tools the client runs, reached through links
// named after each tool (sc, whoami, attrib, icacls, powershell, wg, wireguard, winget,
// cmd, wsl). Each answers with the exit codes and output layout of the Windows tool for the
// commands the client uses, and does the work with Linux means.

#include "platform/windows_env.h"
#include "platform/wintools/tool.h"

#include <QFileInfo>
#include <QMap>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace vantrel::wintools;

const QMap<QString, ToolMain> &tools() {
    static const QMap<QString, ToolMain> table{
        {u"whoami"_s, whoamiMain}, {u"attrib"_s, attribMain}, {u"icacls"_s, icaclsMain}, {u"powershell"_s, powershellMain},
        {u"cmd"_s, cmdMain},       {u"sc"_s, scMain},         {u"wg"_s, wgMain},         {u"wireguard"_s, wireguardMain},
        {u"wsl"_s, wslMain},       {u"winget"_s, wingetMain},
    };
    return table;
}

QString toolName(const char *argv0) {
    QString name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toLower();
    if (name.endsWith(u".exe"_s)) name.chop(4);
    return name;
}

}  // namespace

int main(int argc, char **argv) {
    vantrel::applyWindowsEnvironmentDefaults();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QString name = toolName(argv[0]);
    // "vantrel-wintools <tool> ..." works as well as the links.
    if (!tools().contains(name) && !arguments.isEmpty()) name = toolName(arguments.takeFirst().toLocal8Bit().constData());
    const auto tool = tools().constFind(name);
    if (tool == tools().constEnd()) {
        std::fprintf(stderr, "vantrel-wintools: no stand-in for '%s'\n", argv[0]);
        return 9009;  // what cmd reports for an unknown command
    }
    return (*tool)(arguments);
}
