#include "app/state/windows_local_security.h"

#include "app/state/machine_protection_scripts.h"
#include "platform/process_runner.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"

#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using namespace std::chrono_literals;

const QString kAuthenticatedUsers = u"*S-1-5-11"_s;
const QString kCreatorOwner = u"*S-1-3-0"_s;
const QString kOwnerRights = u"*S-1-3-4"_s;
const QString kLocalSystem = u"*S-1-5-18"_s;
const QString kAdministrators = u"*S-1-5-32-544"_s;

bool isBlank(const QString &path) {
    return path.trimmed().isEmpty();
}

// The two commands of one hardening step: attrib's flags before the path, icacls's
// arguments after it.
struct HardeningStep {
    QStringList attribFlags;
    QStringList icaclsArguments;
};

QStringList grantsFor(const QStringList &principals, const QStringList &rights) {
    QStringList grants;
    for (qsizetype i = 0; i < principals.size(); ++i) grants << principals[i] + u':' + rights[i];
    return grants;
}

// Grants for the current user, the local system account and the administrators.
QStringList ownerGrants(const QString &sid, const QString &rights) {
    return grantsFor({u'*' + sid, kLocalSystem, kAdministrators}, {rights, rights, rights});
}

// A shared directory whose files belong to their writers: every user may list it and add
// files and folders (this folder and the folders below), and what a user adds is that
// user's (the creator owner's full control, inherited by everything below only), the
// local system account's and the administrators'. The grants replace the modify right that
// earlier versions gave every user.
QStringList writerOwnedDirectoryArguments(const QString &full) {
    const QString inherited = u"(OI)(CI)"_s;
    return QStringList{u"/inheritance:e"_s, u"/grant:r"_s} +
           grantsFor({kAuthenticatedUsers, kCreatorOwner, kLocalSystem, kAdministrators},
                     {u"(CI)(RX,WD,AD)"_s, inherited + u"(IO)"_s + full, inherited + full, inherited + full});
}

// A file in such a directory is its writer's alone, whatever the directory hands down
// (C:\ProgramData gives every user read access to what lies below it): nothing inherited,
// full control for the file's owner, the local system account and the administrators, and
// the modify right of every user that earlier versions granted on the file itself taken away.
QStringList writerOwnedFileArguments(const QString &full) {
    return QStringList{u"/inheritance:r"_s, u"/grant:r"_s} + grantsFor({kOwnerRights, kLocalSystem, kAdministrators}, {full, full, full}) +
           QStringList{u"/remove:g"_s, kAuthenticatedUsers};
}

HardeningStep sharedStateDirectoryStep() {
    return {{u"+h"_s, u"+s"_s}, writerOwnedDirectoryArguments(u"(F)"_s)};
}

HardeningStep sharedStateFileStep() {
    return {{u"+h"_s}, writerOwnedFileArguments(u"(F)"_s)};
}

HardeningStep sharedConfigDirectoryStep() {
    return {{u"-H"_s, u"-S"_s, u"-R"_s}, writerOwnedDirectoryArguments(u"F"_s)};
}

HardeningStep sharedConfigFileStep() {
    return {{u"-H"_s, u"-S"_s, u"-R"_s}, writerOwnedFileArguments(u"F"_s)};
}

QStringList ownerAttribFlags(bool directory) {
    return directory ? QStringList{u"+h"_s, u"+s"_s} : QStringList{u"+h"_s};
}

QStringList ownerIcaclsArguments(const QString &sid, bool directory) {
    return QStringList{u"/grant"_s} + ownerGrants(sid, directory ? u"(OI)(CI)(F)"_s : u"(F)"_s);
}

QStringList repairIcaclsArguments(const QString &sid) {
    return QStringList{u"/inheritance:e"_s, u"/grant"_s} + ownerGrants(sid, u"(OI)(CI)(F)"_s) << u"/T"_s;
}

// attrib and icacls go through the command interpreter; their output and exit codes carry
// nothing the client acts on.
QCoro::Task<> attrib(const QStringList &flags, const QString &path) {
    co_await ProcessRunner::current().run(ProcessRequest::viaShell(u"attrib"_s, QStringList(flags) << path));
}

QCoro::Task<> icacls(const QString &path, const QStringList &arguments) {
    co_await ProcessRunner::current().run(ProcessRequest::viaShell(u"icacls"_s, QStringList(path) + arguments));
}

QCoro::Task<> runStep(const QString &path, HardeningStep step) {
    try {
        co_await attrib(step.attribFlags, path);
        co_await icacls(path, step.icaclsArguments);
    } catch (...) {}
}

ProcessRequest powerShellRequest(const QString &script, const QString &input) {
    ProcessRequest request = ProcessRequest::direct(
        u"powershell.exe"_s, {u"-NoProfile"_s, u"-NonInteractive"_s, u"-ExecutionPolicy"_s, u"RemoteSigned"_s, u"-Command"_s, script});
    request.standardInput = input;
    request.timeout = 4000ms;
    request.strictUtf8 = true;
    return request;
}

ProcessRequest whoamiUserRequest() {
    return ProcessRequest::direct(u"whoami"_s, {u"/user"_s, u"/fo"_s, u"csv"_s, u"/nh"_s});
}

QStringList protectionScripts() {
    return {protection::unprotectScript(), protection::secureStringFallbackScript()};
}

}  // namespace

QCoro::Task<QString> WindowsLocalSecurity::_runPowerShellWithStdin(QString script, QString input) {
    const ProcessResult result = co_await ProcessRunner::current().run(powerShellRequest(script, input));
    if (result.timedOut) throw PowerShellError("PowerShell DPAPI timeout");
    if (!result.started || !result.errorText.isEmpty()) throw PowerShellError(result.errorText.toStdString());
    if (result.crashed || result.exitCode != 0) {
        throw PowerShellError(u"PowerShell failed (%1): %2"_s.arg(result.exitCode).arg(result.standardError).toStdString());
    }
    static const QRegularExpression trailingSpace(u"\\s+$"_s);
    co_return QString(result.standardOutput).remove(trailingSpace);
}

QCoro::Task<std::optional<QString>> WindowsLocalSecurity::protectString(QString plain) {
    try {
        const QString output = (co_await _runPowerShellWithStdin(protection::protectScript(), plain)).trimmed();
        if (!output.isEmpty()) co_return output;
    } catch (...) {}
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WindowsLocalSecurity::unprotectString(QString protectedText) {
    for (const QString &script : protectionScripts()) {
        try {
            co_return co_await _runPowerShellWithStdin(script, protectedText);
        } catch (...) {}
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WindowsLocalSecurity::_currentUserSid() {
    try {
        const ProcessResult result = co_await ProcessRunner::current().run(whoamiUserRequest());
        std::optional<QString> sid;
        for (QString piece : result.standardOutput.split(u',')) {
            piece = piece.remove(u'"').trimmed();
            if (piece.startsWith(u"S-1-"_s)) sid = piece;
        }
        co_return sid;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> WindowsLocalSecurity::hardenPath(QString path, bool directory) {
    if (isBlank(path)) co_return;
    try {
        co_await attrib(ownerAttribFlags(directory), path);
        const auto sid = co_await _currentUserSid();
        if (sid) co_await icacls(path, ownerIcaclsArguments(*sid, directory));
    } catch (...) {}
}

QCoro::Task<> WindowsLocalSecurity::repairDirectoryAcl(QString path) {
    if (isBlank(path)) co_return;
    try {
        if (!windowsDirectoryExists(path)) co_return;
        const auto sid = co_await _currentUserSid();
        if (sid) co_await icacls(path, repairIcaclsArguments(*sid));
    } catch (...) {}
}

QCoro::Task<> WindowsLocalSecurity::repairCorlixLocalAcls() {
    try {
        if (const auto appData = presentEnvironmentValue("APPDATA")) co_await repairDirectoryAcl(*appData + u"\\Corlix"_s);
        if (const auto programData = presentEnvironmentValue("ProgramData")) co_await repairDirectoryAcl(*programData + u"\\Corlix"_s);
    } catch (...) {}
}

QCoro::Task<> WindowsLocalSecurity::prepareSharedStateDirectory(QString path) {
    if (isBlank(path) || !windowsDirectoryExists(path)) co_return;
    co_await runStep(path, sharedStateDirectoryStep());
}

QCoro::Task<> WindowsLocalSecurity::prepareSharedStateFile(QString path) {
    if (isBlank(path)) co_return;
    co_await runStep(path, sharedStateFileStep());
}

QCoro::Task<> WindowsLocalSecurity::prepareSharedConfigDirectory(QString path) {
    if (isBlank(path)) co_return;
    if (!windowsDirectoryExists(path)) createWindowsDirectory(path);
    co_await runStep(path, sharedConfigDirectoryStep());
}

QCoro::Task<> WindowsLocalSecurity::prepareSharedConfigFile(QString path) {
    if (isBlank(path) || !windowsFileExists(path)) co_return;
    co_await runStep(path, sharedConfigFileStep());
}

}  // namespace vantrel
