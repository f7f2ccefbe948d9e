// The Linux task runner, runTask(action, timeoutMs), with real processes and short
// time-outs: the exit-code contract and the log lines it leaves in backend.log.

#include "service/linux/linux_service_host.h"
#include "tests/support/temp_drive.h"

#include "platform/windows_path.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

using service::LinuxServiceHost;

// gtest builds a new fixture for each test, so every test gets its own TempDrive. The script and
// the files it uses (code, calls, child) live in that drive's root.
class ServiceTaskRunnerTest : public ::testing::Test {
protected:
    // Writes a script into the drive's temporary folder; returns its native path.
    QString writeScript(const QString &name, const QByteArray &content, bool executable = true) {
        const QString path = drive.root() + u"/"_s + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    QString log() const {
        // If the log does not exist yet, this returns an empty string, so the contains checks fail
        // instead of erroring.
        QFile file(nativePath(u"C:\\ProgramData\\Corlix\\backend.log"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Each call builds a new LinuxServiceHost for the given script path and returns runTask's exit
    // code.
    static int run(const QString &script, const char *action, int timeoutMs) {
        return LinuxServiceHost(script.toStdString()).runTask(action, timeoutMs);
    }

    TempDrive drive;
};

TEST_F(ServiceTaskRunnerTest, ScriptExitCodePassesThrough) {
    // The script appends its arguments to calls and exits with the number stored in code. This
    // lets one script serve every exit code, because code is rewritten before each run.
    const QString script =
        writeScript(u"task.sh"_s, "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls\"\nexit $(cat \"$(dirname \"$0\")/code\")\n");
    for (const int code : {0, 1, 2, 7, 255}) {
        drive.writeFile(drive.root() + u"/code"_s, QByteArray::number(code));
        EXPECT_EQ(run(script, "Disconnect", 5000), code);
    }
    // Five runs, each given "-Action Disconnect", leave five such lines in calls.
    EXPECT_EQ(QString::fromUtf8(drive.readFile(drive.root() + u"/calls"_s)).count(u"-Action Disconnect\n"_s), 5);
    EXPECT_TRUE(log().contains(u"] service running task action Disconnect\r\n"_s));
    // The last run exited with 255, so its exit line must be in the log.
    EXPECT_TRUE(log().contains(u"] service task action Disconnect exit=255\r\n"_s));
    // Without the multiline option, ^ matches only at the very start of the log. So the first
    // entry written must be the timestamped "running" line.
    EXPECT_TRUE(QRegularExpression(uR"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] service running task action)"_s).match(log()).hasMatch());
}

// A missing file, a directory (the drive root) and an empty path all return 3 and log the path
// after "missing: ". None of them is started, so no "running task action" line appears.
TEST_F(ServiceTaskRunnerTest, MissingScriptGivesThree) {
    const QString missing = drive.root() + u"/no-such-task.sh"_s;
    struct Case {
        QString path;
        QString logLine;
    };
    const std::vector<Case> cases{
        {missing, u"service task script missing: "_s + missing + u"\r\n"_s},
        {drive.root(), u"service task script missing: "_s + drive.root() + u"\r\n"_s},
        {QString(), u"service task script missing: \r\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(run(c.path, "Connect", 1000), 3);
        EXPECT_TRUE(log().contains(c.logLine));
    }
    EXPECT_FALSE(log().contains(u"running task action"_s));
}

TEST_F(ServiceTaskRunnerTest, ScriptThatCannotStartGivesThousandPlusErrno) {
    // 13 is the value that the "err=13" log line below shows for EACCES.
    EXPECT_EQ(run(writeScript(u"plain.sh"_s, "#!/bin/sh\nexit 0\n", false), "Connect", 1000), 1000 + EACCES);
    EXPECT_TRUE(log().contains(u"service CreateProcess failed err=13\r\n"_s));
    // The script itself is executable, but its interpreter does not exist, so starting it fails
    // with ENOENT instead.
    EXPECT_EQ(run(writeScript(u"shebang.sh"_s, "#!/no/such/interpreter\nexit 0\n"), "Connect", 1000), 1000 + ENOENT);
}

// Polls /proc/<pid>/stat every 20 ms for up to 2 s. A missing file counts as gone. Otherwise the
// state is the character two places after the last ')', skipping ") ", since the command name in
// parentheses may itself contain ')'. A state of Z or X also counts as gone.
bool processGone(const QString &pid) {
    const QDeadlineTimer deadline(2000);
    while (!deadline.hasExpired()) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray fields = stat.readAll();
        const auto state = fields.mid(fields.lastIndexOf(')') + 2, 1);
        if (state == "Z" || state == "X") return true;
        QThread::msleep(20);
    }
    return false;
}

TEST_F(ServiceTaskRunnerTest, ScriptRunningTooLongIsEndedWithWhatItStarted) {
    // sleep 30 runs in the background and its pid is saved to child. The script then waits for it,
    // so only the time-out can end the run.
    const QString script = writeScript(u"slow.sh"_s, "#!/bin/sh\nsleep 30 &\necho $! > \"$(dirname \"$0\")/child\"\nwait\nexit 0\n");
    QElapsedTimer timer;
    timer.start();
    // With a 300 ms limit the result is 124. The elapsed bounds show that the wait ran its full
    // limit and ended long before 30 s.
    EXPECT_EQ(run(script, "Connect", 300), 124);
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 3000);
    const auto timedOut = log().indexOf(u"service task action timed out\r\n"_s);
    EXPECT_GE(timedOut, 0);
    EXPECT_GT(log().indexOf(u"service task action Connect exit=124\r\n"_s), timedOut);
    // The sleep started by the script must also be ended, not only the shell that started it.
    EXPECT_TRUE(processGone(QString::fromUtf8(drive.readFile(drive.root() + u"/child"_s)).trimmed()));
}

TEST_F(ServiceTaskRunnerTest, ScriptKilledBySignalReportsLikeAShell) {
    // A script killed by signal 9 reports 128 + 9 = 137, the code a shell gives for a death by
    // signal.
    EXPECT_EQ(run(writeScript(u"killed.sh"_s, "#!/bin/sh\nkill -9 $$\n"), "Connect", 5000), 128 + 9);
}

}  // namespace
}  // namespace vantrel::test
