// Windows path text, environment defaults and tool names on the Linux host.

#include "platform/tool_resolution.h"
#include "platform/windows_env.h"
#include "platform/windows_path.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::ScopedEnv;

TEST(WindowsPaths, MapDrivesAndSeparators) {
    ScopedEnv driveC("VANTREL_DRIVE_C", QStringLiteral("/srv/vm/drive_c/"));
    ScopedEnv driveE("VANTREL_DRIVE_E", QStringLiteral("/mnt/e"));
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

TEST(WindowsPaths, JoinParentAndName) {
    EXPECT_EQ(windowsJoin(QStringLiteral("C:\\a"), QStringLiteral("b.txt")), QStringLiteral("C:\\a\\b.txt"));
    EXPECT_EQ(windowsParent(QStringLiteral("C:\\a\\b.txt")), QStringLiteral("C:\\a"));
    EXPECT_EQ(windowsParent(QStringLiteral("C:\\a/b.txt")), QStringLiteral("C:\\a"));
    EXPECT_EQ(windowsParent(QStringLiteral("b.txt")), QString());
    EXPECT_EQ(windowsFileName(QStringLiteral("C:\\a\\b.txt")), QStringLiteral("b.txt"));
}

TEST(WindowsEnvironment, DefaultsFillOnlyWhatIsMissing) {
    ScopedEnv programData("ProgramData", QStringLiteral("D:\\Shared"));
    ScopedEnv appData("APPDATA", std::nullopt), profile("USERPROFILE", std::nullopt), drive("SystemDrive", std::nullopt),
        files("ProgramFiles", std::nullopt), files86("ProgramFiles(x86)", std::nullopt);
    applyWindowsEnvironmentDefaults();
    EXPECT_EQ(environmentValue("ProgramData"), QStringLiteral("D:\\Shared"));
    EXPECT_EQ(environmentValue("SystemDrive"), QStringLiteral("C:"));
    EXPECT_EQ(environmentValue("ProgramFiles"), QStringLiteral("C:\\Program Files"));
    EXPECT_EQ(environmentValue("ProgramFiles(x86)"), QStringLiteral("C:\\Program Files (x86)"));
    const QString userProfile = environmentValue("USERPROFILE").value_or(QString());
    EXPECT_TRUE(userProfile.startsWith(QStringLiteral("C:\\Users\\")));
    EXPECT_EQ(environmentValue("APPDATA"), userProfile + QStringLiteral("\\AppData\\Roaming"));
}

TEST(WindowsEnvironment, BlankCountsAsAbsent) {
    ScopedEnv blank("ProgramData", QStringLiteral("  \t"));
    EXPECT_EQ(environmentValue("ProgramData"), QStringLiteral("  \t"));
    EXPECT_EQ(presentEnvironmentValue("ProgramData"), std::nullopt);
}

TEST(ToolNames, WindowsToolsGoToTheStandIns) {
    ScopedEnv tools("VANTREL_WINTOOLS_DIR", QStringLiteral("/opt/wintools"));
    ScopedEnv driveC("VANTREL_DRIVE_C", QStringLiteral("/c"));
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
