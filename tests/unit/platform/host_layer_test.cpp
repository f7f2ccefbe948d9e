// Windows path text, environment defaults and tool names on the Linux host.

#include "platform/tool_resolution.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"
#include "tests/support/temp_drive.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::ScopedEnv;

// Each drive letter maps to VANTREL_DRIVE_<letter>, in either case, with a trailing slash dropped.
// With D unset, D resolves to drive_d beside the C directory. Paths without a drive letter only
// have their separators turned.
TEST(WindowsPaths, MapDrivesAndSeparators) {
    ScopedEnv driveC("VANTREL_DRIVE_C", u"/srv/vm/drive_c/"_s);
    ScopedEnv driveE("VANTREL_DRIVE_E", u"/mnt/e"_s);
    ScopedEnv driveD("VANTREL_DRIVE_D", std::nullopt);
    const std::vector<std::pair<QString, QString>> cases{
        {"C:\\ProgramData\\Corlix\\auth.log", "/srv/vm/drive_c/ProgramData/Corlix/auth.log"},
        {"c:\\Users", "/srv/vm/drive_c/Users"},
        {"C:", "/srv/vm/drive_c"},
        {"C:/ProgramData/Corlix", "/srv/vm/drive_c/ProgramData/Corlix"},
        {"D:\\Profiles\\ann", "/srv/vm/drive_d/Profiles/ann"},
        {"E:\\x", "/mnt/e/x"},
        {"/tmp/already/native", "/tmp/already/native"},
        {"relative\\dir", "relative/dir"},
    };
    for (const auto &[windows, native] : cases) EXPECT_EQ(nativePath(windows), native) << qPrintable(windows);
}

// windowsParent accepts either separator. A name without one has an empty parent.
TEST(WindowsPaths, JoinParentAndName) {
    EXPECT_EQ(windowsJoin(u"C:\\a"_s, u"b.txt"_s), u"C:\\a\\b.txt"_s);
    EXPECT_EQ(windowsParent(u"C:\\a\\b.txt"_s), u"C:\\a"_s);
    EXPECT_EQ(windowsParent(u"C:\\a/b.txt"_s), u"C:\\a"_s);
    EXPECT_EQ(windowsParent(u"b.txt"_s), QString());
    EXPECT_EQ(windowsFileName(u"C:\\a\\b.txt"_s), u"b.txt"_s);
}

// Set variables are kept and unset ones are filled. USERPROFILE lies under C:\Users\, and APPDATA,
// TEMP and TMP are derived from it. TMPDIR, set by the user, is left alone.
TEST(WindowsEnvironment, DefaultsFillOnlyWhatIsMissing) {
    ScopedEnv programData("ProgramData", u"D:\\Shared"_s);
    ScopedEnv appData("APPDATA", std::nullopt), profile("USERPROFILE", std::nullopt), drive("SystemDrive", std::nullopt),
        files("ProgramFiles", std::nullopt), files86("ProgramFiles(x86)", std::nullopt), temp("TEMP", std::nullopt),
        tmp("TMP", std::nullopt);
    ScopedEnv tmpDir("TMPDIR", u"/var/tmp"_s);  // the user's own choice stays
    applyWindowsEnvironmentDefaults();
    EXPECT_EQ(environmentValue("ProgramData"), u"D:\\Shared"_s);
    EXPECT_EQ(environmentValue("SystemDrive"), u"C:"_s);
    EXPECT_EQ(environmentValue("ProgramFiles"), u"C:\\Program Files"_s);
    EXPECT_EQ(environmentValue("ProgramFiles(x86)"), u"C:\\Program Files (x86)"_s);
    const QString userProfile = environmentValue("USERPROFILE").value_or(QString());
    EXPECT_TRUE(userProfile.startsWith(u"C:\\Users\\"_s));
    EXPECT_EQ(environmentValue("APPDATA"), userProfile + u"\\AppData\\Roaming"_s);
    EXPECT_EQ(environmentValue("TEMP"), userProfile + u"\\AppData\\Local\\Temp"_s);
    EXPECT_EQ(environmentValue("TMP"), userProfile + u"\\AppData\\Local\\Temp"_s);
    EXPECT_EQ(environmentValue("TMPDIR"), u"/var/tmp"_s);
}

// %TEMP% is the user's own on Windows: here the temporary directory every part of the
// client uses (TMPDIR) becomes it, made private; one that is another user's is not used.
TEST(WindowsEnvironment, TheTemporaryDirectoryIsTheUsersAlone) {
    test::TempDrive drive;
    const QString temp = u"C:\\Users\\ann\\AppData\\Local\\Temp"_s;
    ScopedEnv windowsTemp("TEMP", temp), tmpDir("TMPDIR", std::nullopt);
    applyWindowsEnvironmentDefaults();
    // TMPDIR becomes the native form of TEMP, and masking with 0x0077 keeps only the group and
    // other bits, which must all be clear.
    EXPECT_EQ(qEnvironmentVariable("TMPDIR"), drive.native(temp));
    EXPECT_EQ(QFileInfo(drive.native(temp)).permissions() & 0x0077, QFileDevice::Permissions());  // nothing for group or others
    EXPECT_TRUE(ensurePrivateWindowsDirectory(temp + u"\\VantrelUpdates"_s));

    // The rest needs root to hand a directory to another owner, so otherwise the test ends here as
    // passed.
    if (::geteuid() != 0) return;
    const QString theirs = u"C:\\Users\\bob\\AppData\\Local\\Temp"_s;
    drive.makeDirectory(theirs);
    ASSERT_EQ(::chown(drive.native(theirs).toLocal8Bit().constData(), 65533, 65533), 0);
    ScopedEnv otherTemp("TEMP", theirs), unset("TMPDIR", std::nullopt);
    applyWindowsEnvironmentDefaults();
    // A TEMP owned by someone else is not used for TMPDIR. A symbolic link is refused as a private
    // directory, even one that points at the user's own temporary directory.
    EXPECT_FALSE(qEnvironmentVariableIsSet("TMPDIR"));
    EXPECT_FALSE(ensurePrivateWindowsDirectory(theirs));
    const QString link = u"C:\\Users\\ann\\AppData\\Local\\Link"_s;
    ASSERT_TRUE(QFile::link(drive.native(temp), drive.native(link)));
    EXPECT_FALSE(ensurePrivateWindowsDirectory(link));
}

// environmentValue returns the raw text, while presentEnvironmentValue treats whitespace-only text
// as absent.
TEST(WindowsEnvironment, BlankCountsAsAbsent) {
    ScopedEnv blank("ProgramData", u"  \t"_s);
    EXPECT_EQ(environmentValue("ProgramData"), u"  \t"_s);
    EXPECT_EQ(presentEnvironmentValue("ProgramData"), std::nullopt);
}

// Tool names match case-insensitively with .exe stripped and resolve into VANTREL_WINTOOLS_DIR. A
// full Windows path is mapped through its drive instead. Other names and native paths pass
// unchanged.
TEST(ToolNames, WindowsToolsGoToTheStandIns) {
    ScopedEnv tools("VANTREL_WINTOOLS_DIR", u"/opt/wintools"_s);
    ScopedEnv driveC("VANTREL_DRIVE_C", u"/c"_s);
    const std::vector<std::pair<QString, QString>> cases{
        {"powershell.exe", "/opt/wintools/powershell"},
        {"PowerShell", "/opt/wintools/powershell"},
        {"sc", "/opt/wintools/sc"},
        {"wg.exe", "/opt/wintools/wg"},
        {"WSL.EXE", "/opt/wintools/wsl"},
        {"C:\\Program Files\\WireGuard\\wg.exe", "/c/Program Files/WireGuard/wg.exe"},
        {"python3", "python3"},
        {"/usr/bin/sc", "/usr/bin/sc"},
    };
    for (const auto &[program, resolved] : cases) EXPECT_EQ(resolveProgram(program), resolved) << qPrintable(program);
}

}  // namespace
}  // namespace vantrel
