#include "platform/tool_resolution.h"

#include "platform/windows_path.h"

#include <QRegularExpression>
#include <QSet>

#ifndef VANTREL_DEFAULT_WINTOOLS_DIR
#define VANTREL_DEFAULT_WINTOOLS_DIR ""
#endif

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

const QSet<QString> &standInTools() {
    static const QSet<QString> tools{
        u"sc"_s, u"whoami"_s, u"attrib"_s, u"icacls"_s, u"powershell"_s, u"wg"_s, u"wireguard"_s, u"winget"_s, u"cmd"_s, u"wsl"_s,
    };
    return tools;
}

bool looksLikeWindowsPath(const QString &program) {
    static const QRegularExpression drive(u"^[A-Za-z]:"_s);
    // A backslash anywhere counts as a Windows path, as does a drive letter followed by a colon at
    // the start.
    return program.contains(u'\\') || drive.match(program).hasMatch();
}

}  // namespace

QString wintoolsDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("VANTREL_WINTOOLS_DIR");
    return fromEnvironment.isEmpty() ? QString::fromUtf8(VANTREL_DEFAULT_WINTOOLS_DIR) : fromEnvironment;
}

QString resolveProgram(const QString &program) {
#ifdef Q_OS_WIN
    return program;
#else
    if (looksLikeWindowsPath(program)) return nativePath(program);
    QString tool = program.toLower();
    if (tool.endsWith(u".exe"_s)) tool.chop(4);
    // For example, "WG.EXE" becomes "wg" and resolves to the wintools directory plus "/wg". A name
    // that contains '/' is already a native path and is kept as it is.
    if (!program.contains(u'/') && standInTools().contains(tool)) {
        return wintoolsDirectory() + u'/' + tool;
    }
    return program;
#endif
}

}  // namespace vantrel
