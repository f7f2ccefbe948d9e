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
namespace {

using service::LinuxServiceHost;

class ServiceTaskRunnerTest : public ::testing::Test {
protected:
    // Writes a script into the drive's temporary folder; returns its native path.
    QString writeScript(const QString &name, const QByteArray &content, bool executable = true) {
        const QString path = drive.root() + QStringLiteral("/") + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    QString log() const {
        QFile file(nativePath(QStringLiteral("C:\\ProgramData\\Corlix\\backend.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static int run(const QString &script, const char *action, int timeoutMs) {
        return LinuxServiceHost(script.toStdString()).runTask(action, timeoutMs);
    }

    TempDrive drive;
};

TEST_F(ServiceTaskRunnerTest, ScriptExitCodePassesThrough) {
    const QString script = writeScript(QStringLiteral("task.sh"),
                                       "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls\"\nexit $(cat \"$(dirname \"$0\")/code\")\n");
    for (const int code : {0, 1, 2, 7, 255}) {
        drive.writeFile(drive.root() + QStringLiteral("/code"), QByteArray::number(code));
        EXPECT_EQ(run(script, "Disconnect", 5000), code);
    }
    EXPECT_EQ(QString::fromUtf8(drive.readFile(drive.root() + QStringLiteral("/calls"))).count(QStringLiteral("-Action Disconnect\n")), 5);
    EXPECT_TRUE(log().contains(QStringLiteral("] service running task action Disconnect\r\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("] service task action Disconnect exit=255\r\n")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] service running task action)"))
                    .match(log())
                    .hasMatch());
}

TEST_F(ServiceTaskRunnerTest, MissingScriptGivesThree) {
    const QString missing = drive.root() + QStringLiteral("/no-such-task.sh");
    struct Case {
        QString path;
        QString logLine;
    };
    const std::vector<Case> cases{
        {missing, QStringLiteral("service task script missing: ") + missing + QStringLiteral("\r\n")},
        {drive.root(), QStringLiteral("service task script missing: ") + drive.root() + QStringLiteral("\r\n")},
        {QString(), QStringLiteral("service task script missing: \r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(run(c.path, "Connect", 1000), 3);
        EXPECT_TRUE(log().contains(c.logLine));
    }
    EXPECT_FALSE(log().contains(QStringLiteral("running task action")));
}

TEST_F(ServiceTaskRunnerTest, ScriptThatCannotStartGivesThousandPlusErrno) {
    EXPECT_EQ(run(writeScript(QStringLiteral("plain.sh"), "#!/bin/sh\nexit 0\n", false), "Connect", 1000), 1000 + EACCES);
    EXPECT_TRUE(log().contains(QStringLiteral("service CreateProcess failed err=13\r\n")));
    EXPECT_EQ(run(writeScript(QStringLiteral("shebang.sh"), "#!/no/such/interpreter\nexit 0\n"), "Connect", 1000), 1000 + ENOENT);
}

bool processGone(const QString &pid) {
    const QDeadlineTimer deadline(2000);
    while (!deadline.hasExpired()) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray fields = stat.readAll();
        const auto state = fields.mid(fields.lastIndexOf(')') + 2, 1);
        if (state == "Z" || state == "X") return true;
        QThread::msleep(20);
    }
    return false;
}

TEST_F(ServiceTaskRunnerTest, ScriptRunningTooLongIsEndedWithWhatItStarted) {
    const QString script =
        writeScript(QStringLiteral("slow.sh"), "#!/bin/sh\nsleep 30 &\necho $! > \"$(dirname \"$0\")/child\"\nwait\nexit 0\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(script, "Connect", 300), 124);
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 3000);
    const auto timedOut = log().indexOf(QStringLiteral("service task action timed out\r\n"));
    EXPECT_GE(timedOut, 0);
    EXPECT_GT(log().indexOf(QStringLiteral("service task action Connect exit=124\r\n")), timedOut);
    EXPECT_TRUE(processGone(QString::fromUtf8(drive.readFile(drive.root() + QStringLiteral("/child"))).trimmed()));
}

TEST_F(ServiceTaskRunnerTest, ScriptKilledBySignalReportsLikeAShell) {
    EXPECT_EQ(run(writeScript(QStringLiteral("killed.sh"), "#!/bin/sh\nkill -9 $$\n"), "Connect", 5000), 128 + 9);
}

}  // namespace
}  // namespace vantrel::test
