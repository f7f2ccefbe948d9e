// WireGuard's presence and installation against a scripted machine: every command line, the
// probe's answer and each outcome's message.

#include "app/backend/wireguard_install.h"
#include "app/backend/backend_deployment.h"
#include "app/backend/wireguard_install_script.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// Where wireguard.exe is expected under the ProgramFiles value set by the fixture.
const QString kDefaultExe = u"C:\\Program Files\\WireGuard\\wireguard.exe"_s;
// The winget probe; its exit code decides whether winget counts as available.
const QString kWingetVersion = u"winget --version"_s;
const QString kInstallCommand =
    u"powershell -NoProfile -ExecutionPolicy RemoteSigned -Command "_s + QString::fromUtf8(backend_scripts::kWireGuardInstallScript);
// The two spaces come from an empty argument in start's window-title slot, which keeps the page
// address from being taken as the title.
const QString kOpenPage = u"cmd /c start  "_s + QString::fromUtf8(VANTREL_WIREGUARD_INSTALL_PAGE);

class WireGuardInstallTest : public ::testing::Test {
protected:
    void wingetAnswers(int exitCode) { runner.answer(kWingetVersion, ProcessResult::exited(exitCode, u"v1.7.10861\r\n"_s)); }
    test::TempDrive drive;
    // Both Program Files variables are set for every test, so the searched locations never depend
    // on the host machine.
    test::ScopedEnv programFiles{"ProgramFiles", u"C:\\Program Files"_s};
    test::ScopedEnv programFilesX86{"ProgramFiles(x86)", u"C:\\Program Files (x86)"_s};
    test::ScriptedProcessRunner runner;
};

TEST_F(WireGuardInstallTest, ProbeFindsWireGuardAndAsksWinget) {
    struct Case {
        const char *name;
        std::optional<QString> programFiles;  // ProgramFiles, when it is not the default
        std::optional<QString> exe;           // where wireguard.exe is
        std::optional<ProcessResult> winget;  // none: cannot be started
        WireGuardInstallState expected;
    };
    // The last field lists installed, then winget available. The padding around the custom
    // ProgramFiles value is trimmed, and the x86 folder is searched too.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, ProcessResult::notStarted(u"not found"_s), {false, false}},
        {"default place, winget", std::nullopt, kDefaultExe, ProcessResult::exited(0), {true, true}},
        {"winget fails", std::nullopt, kDefaultExe, ProcessResult::exited(9009), {true, false}},
        {"custom ProgramFiles", u"  C:\\Apps  "_s, u"C:\\Apps\\WireGuard\\wireguard.exe"_s, ProcessResult::exited(0), {true, true}},
        {"x86 place", std::nullopt, u"C:\\Program Files (x86)\\WireGuard\\wireguard.exe"_s, ProcessResult::exited(1), {true, false}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        test::TempDrive rowDrive;
        // Only ProgramFiles is overridden per row; the x86 value comes from the fixture.
        test::ScopedEnv rowProgramFiles{"ProgramFiles", row.programFiles.value_or(u"C:\\Program Files"_s)};
        test::ScriptedProcessRunner rowRunner;
        rowRunner.answer(kWingetVersion, *row.winget);
        if (row.exe) rowDrive.writeFile(*row.exe, "exe");

        EXPECT_EQ(await(probeWireGuardInstall()), row.expected);
        // The probe looks for the exe as a file and runs only the winget probe.
        EXPECT_EQ(rowRunner.commandLines(), QStringList{kWingetVersion});
        EXPECT_TRUE(rowRunner.requests().first().throughShell);
        // With no exe found, the resolved path falls back to the bare file name.
        EXPECT_EQ(resolveWireGuardExePathShared(), row.exe.value_or(u"wireguard.exe"_s));
    }
}

// Without winget the install opens the page, reports failure, and leaves WireGuard uninstalled.
TEST_F(WireGuardInstallTest, WithoutWingetThePageOpensInTheBrowser) {
    wingetAnswers(1);
    const WireGuardInstallResult result = await(installWireGuardForWindows());

    EXPECT_EQ(result, (WireGuardInstallResult{false, u"winget не найден. Открыл страницу установки системного компонента в браузере."_s}));
    EXPECT_EQ(runner.commandLines(), (QStringList{kWingetVersion, kOpenPage}));
    EXPECT_EQ(runner.requests().last().arguments, (QStringList{u"/c"_s, u"start"_s, QString(), u"" VANTREL_WIREGUARD_INSTALL_PAGE ""_s}));
    EXPECT_FALSE(await(probeWireGuardInstall()).installed);
}

// The installer exits 1 in every row, so the outcome comes from the probe run afterwards. On
// failure the trimmed standard error is appended to the message, and blank standard error gives
// the check-again message.
TEST_F(WireGuardInstallTest, OnlyTheProbeAfterTheInstallerDecides) {
    struct Case {
        const char *name;
        bool installs;
        QString errors;
        WireGuardInstallResult expected;
    };
    const Case cases[] = {
        {"installed", true, u"ignored warning"_s, {true, u"Системный компонент установлен."_s}},
        {"declined with a message",
         false,
         u"  The operation was canceled by the user.\r\n"_s,
         {false, u"Установка не завершилась: The operation was canceled by the user."_s}},
        {"silently missing",
         false,
         u" \r\n"_s,
         {false, u"Системный компонент пока не найден после установки. Нажми \"Проверить снова\"."_s}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        test::TempDrive rowDrive;
        test::ScriptedProcessRunner rowRunner;
        rowRunner.answer(kWingetVersion, ProcessResult::exited(0));
        rowRunner.answerWith([&](const ProcessRequest &request) -> std::optional<ProcessResult> {
            if (request.program != u"powershell"_s) return std::nullopt;
            // The exe appears during the installer run, so only the probe that follows can see it.
            if (row.installs) rowDrive.writeFile(kDefaultExe, "exe");
            return ProcessResult::exited(1, {}, row.errors);
        });

        EXPECT_EQ(await(installWireGuardForWindows()), row.expected);
        // The second winget probe is the re-check after the installer.
        EXPECT_EQ(rowRunner.commandLines(), (QStringList{kWingetVersion, kInstallCommand, kWingetVersion}));
        // The multi-line script is passed to PowerShell directly, not through the command
        // interpreter.
        EXPECT_FALSE(rowRunner.requests()[1].throughShell);
    }
}

TEST_F(WireGuardInstallTest, PowerShellThatCannotStartIsReported) {
    wingetAnswers(0);
    runner.answer(u"powershell"_s, ProcessResult::notStarted(u"No such file or directory"_s));

    // When PowerShell cannot start, its start error is put into the message and no re-probe
    // follows.
    const WireGuardInstallResult result = await(installWireGuardForWindows());

    EXPECT_EQ(result,
              (WireGuardInstallResult{false, u"Не удалось запустить установку системного компонента: No such file or directory"_s}));
    EXPECT_EQ(runner.commandLines(), (QStringList{kWingetVersion, kInstallCommand}));
}

}  // namespace
}  // namespace vantrel
