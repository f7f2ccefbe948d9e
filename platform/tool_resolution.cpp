#include "platform/tool_resolution.h"

#include "platform/windows_path.h"

#include <QRegularExpression>
#include <QSet>

#ifndef VANTREL_DEFAULT_WINTOOLS_DIR
#define VANTREL_DEFAULT_WINTOOLS_DIR ""
#endif

namespace vantrel {
namespace {

const QSet<QString> &standInTools() {
    static const QSet<QString> tools{
        QStringLiteral("sc"), QStringLiteral("whoami"),    QStringLiteral("attrib"), QStringLiteral("icacls"), QStringLiteral("powershell"),
        QStringLiteral("wg"), QStringLiteral("wireguard"), QStringLiteral("winget"), QStringLiteral("cmd"),    QStringLiteral("wsl"),
    };
    return tools;
}

bool looksLikeWindowsPath(const QString &program) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return program.contains(QLatin1Char('\\')) || drive.match(program).hasMatch();
}

}  // namespace

QString wintoolsDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("VANTREL_WINTOOLS_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(VANTREL_DEFAULT_WINTOOLS_DIR) : fromEnvironment;
}

QString resolveProgram(const QString &program) {
#ifdef Q_OS_WIN
    return program;
#else
    if (looksLikeWindowsPath(program)) return nativePath(program);
    QString tool = program.toLower();
    if (tool.endsWith(QStringLiteral(".exe"))) tool.chop(4);
    if (!program.contains(QLatin1Char('/')) && standInTools().contains(tool)) {
        return wintoolsDirectory() + QLatin1Char('/') + tool;
    }
    return program;
#endif
}

}  // namespace vantrel
