// The tool stand-ins answer the client's commands as the Windows tools do, and do the work.

#include "app/foundation/process_elevation.h"
#include "app/state/windows_local_security.h"
#include "platform/process_runner.h"
#include "platform/windows_files.h"
#include "tests/support/await.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::await;
using test::fixtureText;
using test::TempDrive;

ProcessResult runTool(const QString &tool, const QStringList &arguments) {
    ProcessRequest request;
    request.program = tool;
    request.arguments = arguments;
    request.throughShell = true;
    return await(ProcessRunner::current().run(request));
}

QStringList lines(const QString &text) {
    return text.split(u"\r\n"_s);
}

// Keeps the setuid, setgid and sticky bits as well as rwx, so 01777 can be told from 0777. A path
// that cannot be stat'ed gives -1, which matches none of the expected modes.
int permissions(const QString &nativePath) {
    struct stat info {};
    return ::stat(nativePath.toLocal8Bit().constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(Whoami, GroupsLayoutMatchesWindows) {
    const ProcessResult result = runTool(u"whoami"_s, {u"/groups"_s});
    ASSERT_EQ(result.exitCode, 0);
    // Running as root is compared with the high-integrity recording and otherwise with the medium
    // one. The same root check decides what isWindowsProcessElevated must report.
    const QString recorded = fixtureText(::geteuid() == 0 ? u"windows/whoami_groups_high.txt"_s : u"windows/whoami_groups_medium.txt"_s);
    // Group rows below the header are not compared. Only the header and the Mandatory Label line
    // are.
    EXPECT_EQ(lines(result.standardOutput).mid(0, 6), lines(recorded).mid(0, 6));  // title, rules and column heads
    EXPECT_EQ(lines(result.standardOutput).filter(u"Mandatory Label"_s), lines(recorded).filter(u"Mandatory Label"_s));
    EXPECT_EQ(await(isWindowsProcessElevated()), ::geteuid() == 0);
}

TEST(Whoami, UserIdentifierIsStableAndParsable) {
    const auto first = await(WindowsLocalSecurity::_currentUserSid());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->startsWith(u"S-1-5-21-"_s));
    // A second lookup must give the same identifier.
    EXPECT_EQ(await(WindowsLocalSecurity::_currentUserSid()), first);

    const ProcessResult bad = runTool(u"whoami"_s, {u"/bogus"_s});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.standardError.startsWith(u"ERROR: Invalid argument/option - '/bogus'."_s));
}

TEST(Icacls, MissingPathFailsLikeWindows) {
    TempDrive drive;
    const ProcessResult result = runTool(u"icacls"_s, {u"C:\\ProgramData\\Corlix\\nope"_s, u"/grant"_s, u"*S-1-5-18:F"_s});
    // Exit code 2 and both streams must match the recorded Windows output byte for byte.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput, fixtureText(u"windows/icacls_missing_stdout.txt"_s));
    EXPECT_EQ(result.standardError, fixtureText(u"windows/icacls_missing_stderr.txt"_s));
}

// Every user may add to the shared directories, each file there is its writer's alone; the
// per-user state is its owner's.
TEST(Hardening, SharedFilesBelongToTheirWritersAndUserStateToItsOwner) {
    TempDrive drive;
    const QString state = u"C:\\ProgramData\\Corlix\\state"_s;
    const QString prefs = state + u"\\prefs.json"_s;
    const QString conf = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
    const QString user = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_s;
    drive.writeFile(prefs, "{}");
    drive.writeFile(conf, "[Interface]\n");
    drive.writeFile(user + u"\\session.dat"_s, "x");
    ::chmod(drive.native(prefs).toLocal8Bit().constData(), 0666);  // as earlier versions shared it
    // The two starting modes differ, so preparation must both narrow and widen. prefs starts open
    // to all (0666) and conf starts owner-read only.
    QFile::setPermissions(drive.native(conf), QFile::ReadOwner);

    await(WindowsLocalSecurity::prepareSharedStateDirectory(state));
    await(WindowsLocalSecurity::prepareSharedStateFile(prefs));
    await(WindowsLocalSecurity::prepareSharedConfigDirectory(u"C:\\ProgramData\\Corlix"_s));
    await(WindowsLocalSecurity::prepareSharedConfigFile(conf));
    await(WindowsLocalSecurity::hardenPath(user, true));
    await(WindowsLocalSecurity::hardenPath(user + u"\\session.dat"_s));

    // 01777 lets any user add files while the sticky bit keeps each file deletable only by its
    // owner. Files become 0600, and the per-user directory becomes 0700.
    const std::vector<std::pair<QString, int>> modes{
        {state, 01777}, {prefs, 0600}, {u"C:\\ProgramData\\Corlix"_s, 01777}, {conf, 0600}, {user, 0700}, {user + u"\\session.dat"_s, 0600},
    };
    for (const auto &[path, mode] : modes) EXPECT_EQ(permissions(drive.native(path)), mode) << qPrintable(path);

    const ProcessResult listing = runTool(u"attrib"_s, {state});
    EXPECT_EQ(listing.exitCode, 0);
    // attrib's listing must end with the Windows path itself and a CRLF.
    EXPECT_TRUE(listing.standardOutput.endsWith(u"C:\\ProgramData\\Corlix\\state\r\n"_s));
}

// A grant of one user's adds to a directory whose files are their writers': as root the
// repair of the data directory leaves the token readable by everyone and every file with its
// owner, and a new file there is its writer's alone from the start.
TEST(Hardening, RepairLeavesFilesOfTheSharedDirectoryToTheirWriters) {
    // Handing conf to another uid with chown needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to others";
    TempDrive drive;
    const QString data = u"C:\\ProgramData\\Corlix"_s;
    const QString token = data + u"\\service_token"_s;
    const QString conf = data + u"\\CorlixDev1.conf"_s;
    drive.writeFile(token, "token");
    drive.writeFile(conf, "[Interface]\n");
    ::chmod(drive.native(token).toLocal8Bit().constData(), 0644);
    ::chmod(drive.native(conf).toLocal8Bit().constData(), 0600);
    ASSERT_EQ(::chown(drive.native(conf).toLocal8Bit().constData(), 65534, 65534), 0);
    await(WindowsLocalSecurity::prepareSharedConfigDirectory(data));

    // The repair keeps the directory at 01777 but must neither tighten the token's 0644 nor take
    // conf from its owner.
    await(WindowsLocalSecurity::repairDirectoryAcl(data));
    EXPECT_EQ(permissions(drive.native(data)), 01777);
    EXPECT_EQ(permissions(drive.native(token)), 0644);
    EXPECT_EQ(QFileInfo(drive.native(conf)).ownerId(), 65534u);

    // Written through the client's own file writer after the repair, a new file must already be
    // 0600.
    ASSERT_TRUE(writeWindowsFile(data + u"\\CorlixDev1.base.conf"_s, "[Interface]\n"));
    EXPECT_EQ(permissions(drive.native(data + u"\\CorlixDev1.base.conf"_s)), 0600);
}

TEST(PowerShell, UnknownScriptFailsLikePowerShell) {
    const ProcessResult result = runTool(u"powershell.exe"_s, {u"-NoProfile"_s, u"-Command"_s, u"Get-Process"_s});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains(u"The term 'Get-Process' is not recognized"_s));
}

TEST(Cmd, RunsToolsAndOpensTargets) {
    const ProcessResult viaShell = runTool(u"cmd"_s, {u"/d"_s, u"/c"_s, u"whoami"_s, u"/user"_s, u"/fo"_s, u"csv"_s, u"/nh"_s});
    EXPECT_EQ(viaShell.exitCode, 0);
    EXPECT_TRUE(viaShell.standardOutput.contains(u"\",\"S-1-5-21-"_s));

    // An unreachable PATH leaves start with no desktop opener, so opening a URL must fail with the
    // Windows message.
    test::ScopedEnv noDesktop("PATH", u"/nonexistent"_s);
    const ProcessResult open = runTool(u"cmd"_s, {u"/c"_s, u"start"_s, QString(), u"https://example.invalid/"_s});
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_TRUE(open.standardError.startsWith(u"The system cannot find the file https://example.invalid/."_s));

    const ProcessResult unknown = runTool(u"cmd"_s, {u"/c"_s, u"no-such-tool"_s});
    // For example, 9009 % 256 is 49, the status the shell actually returns.
    EXPECT_EQ(unknown.exitCode, 9009 % 256);  // a POSIX exit status keeps the low byte
}

TEST(Cmd, StartRunsWhatTheHostCanRunAndRecordsEveryRequest) {
    QTemporaryDir directory;
    const QString record = directory.filePath(u"start.log"_s);
    const QString ran = directory.filePath(u"ran.txt"_s);
    test::ScopedEnv recordAt("VANTREL_CMD_START_RECORD", record);
    test::ScopedEnv noDesktopNoWine("PATH", u"/nonexistent"_s);
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(directory.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    struct Case {
        const char *name;
        QString target;
        int exitCode;
        QString recorded;
    };
    const Case cases[] = {
        {"a script runs under its interpreter", put(u"Setup.exe"_s, "#!/bin/sh\necho started >\"" + ran.toUtf8() + "\"\n"), 0,
         u" via=/bin/sh pid="_s},
        {"a Windows program without Wine", put(u"Real.exe"_s, "MZ\x90\x00"), 1, u" refused=no-program"_s},
        {"a document without an opener", put(u"notes.txt"_s, "text"), 1, u" refused=no-program"_s},
        {"a missing file", directory.filePath(u"Gone.exe"_s), 1, u" refused=missing"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The record is deleted before each case, so the single line read afterwards belongs to
        // this request alone.
        QFile::remove(record);
        const ProcessResult started = runTool(u"cmd"_s, {u"/c"_s, u"start"_s, QString(), row.target});
        EXPECT_EQ(started.exitCode, row.exitCode) << started.standardError.toStdString();
        // Standard error must be empty exactly when start succeeded.
        EXPECT_EQ(started.standardError.isEmpty(), row.exitCode == 0);
        QFile log(record);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(log.readAll());
        // Each line must name the target followed by the outcome, such as " via=/bin/sh pid=" for
        // the script and " refused=missing" for the absent file.
        EXPECT_TRUE(line.contains(u"] start target="_s + row.target + row.recorded)) << line.toStdString();
        EXPECT_EQ(line.count(u'\n'), 1);
    }
    // The script's output file is waited for for up to 5 s instead of being read at once. Its
    // content shows the started script did its work, beyond being recorded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(ran).size() > 0; }, 5000)) << "the script really ran";
}

}  // namespace
}  // namespace vantrel
