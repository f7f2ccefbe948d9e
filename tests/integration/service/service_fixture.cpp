/*
 * Runs the real service binary as a child process for the Linux tests, with a shell task script
 * that records each call and takes its delay and exit code from files the test writes next to it.
 * ServiceUnderTest starts the binary and waits for its listening line in the service log.
 * LinuxServiceHost combines a temp drive, that script, a fake UAPI socket and the service. It maps
 * each Asker to a uid, used both for connections and for file ownership.
 */
#include "tests/integration/service/service_fixture.h"

#include "platform/windows_path.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

// The script writes its pid and appends its arguments as one line to calls. It sleeps for the
// seconds in delay if that file exists, then exits with exit_code, or 0 when that file is missing
// or empty.
constexpr char kTaskScript[] = R"sh(#!/bin/sh
here=$(dirname "$0")
echo $$ > "$here/pid"
echo "$*" >> "$here/calls"
if [ -f "$here/delay" ]; then sleep "$(cat "$here/delay")"; fi
code=$(cat "$here/exit_code" 2>/dev/null)
exit "${code:-0}"
)sh";

}  // namespace

TestTaskScript::TestTaskScript() {
    QFile script(path());
    script.open(QIODevice::WriteOnly);
    script.write(kTaskScript);
    // Read, write and execute for the owner only.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TestTaskScript::~TestTaskScript() {
    // A script left running past its test (a stop during a task) goes with its group.
    QFile pid(_dir.filePath(u"pid"_s));
    if (pid.open(QIODevice::ReadOnly)) {
        const int id = pid.readAll().trimmed().toInt();
        // A negative id signals the whole process group; 0 and 1 are skipped because kill(0) and
        // kill(-1) reach the caller's own group and every process, and toInt yields 0 for
        // unreadable text.
        if (id > 1) ::kill(-id, SIGKILL);
    }
}

QString TestTaskScript::path() const {
    return _dir.filePath(u"task.sh"_s);
}

void TestTaskScript::writeValue(const QString &name, const QByteArray &value) const {
    QFile file(_dir.filePath(name));
    // Truncate replaces the earlier value instead of appending to it.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(value);
}

void TestTaskScript::setExitCode(int code) const {
    writeValue(u"exit_code"_s, QByteArray::number(code));
}

void TestTaskScript::setDelaySeconds(double seconds) const {
    writeValue(u"delay"_s, QByteArray::number(seconds));
}

QStringList TestTaskScript::calls() const {
    QFile file(_dir.filePath(u"calls"_s));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // One entry per call; empty lines are dropped.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

ServiceUnderTest::ServiceUnderTest(const QStringList &arguments, const QStringList &environment) {
    // Only lines of this run count; an earlier service on the same drive wrote the same ones.
    const qsizetype logStart = serviceLog().size();
    _process.setProcessChannelMode(QProcess::ForwardedChannels);
    _process.setEnvironment(QProcess::systemEnvironment() + environment);
    _process.start(binary(), arguments);
    // If the process fails to start within 5 s, started stays false.
    if (!_process.waitForStarted(5000)) return;
    const QDeadlineTimer deadline(5000);
    // Polls every 10 ms for up to 5 s, and gives up early if the process exits or the log reports
    // a bind failure.
    while (!deadline.hasExpired() && running()) {
        const QString log = serviceLog().mid(logStart);
        if (log.contains(u"service listening on 127.0.0.1:48737"_s)) {
            _started = true;
            return;
        }
        if (log.contains(u"bind failed"_s)) return;
        QThread::msleep(10);
    }
}

ServiceUnderTest::~ServiceUnderTest() {
    if (running()) stop();
}

int ServiceUnderTest::stop(int timeoutMs) {
    _process.terminate();
    // On timeout the process is killed and -1 returned; a crash also gives -1, so only a normal
    // exit reports its code.
    if (!_process.waitForFinished(timeoutMs)) {
        _process.kill();
        _process.waitForFinished(2000);
        return -1;
    }
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

QString ServiceUnderTest::binary() {
    return QString::fromUtf8(VANTREL_SERVICE_BINARY);
}

namespace {

// On Linux every connection is mapped (the test runs as root, the administrator): there is
// no program the service cannot find.
std::optional<uid_t> uidOf(Asker asker) {
    switch (asker) {
    case Asker::Administrator:
        // Administrator is uid 0; Unidentified has no uid, so exchangeAs returns nullopt and
        // handTo leaves ownership unchanged.
        return 0;
    case Asker::User:
        return kUserUid;
    case Asker::OtherUser:
        return kOtherUserUid;
    case Asker::Unidentified:
        return std::nullopt;
    }
    return std::nullopt;
}

class LinuxServiceHost final : public ServiceHost {
public:
    bool start(const std::optional<QString> &taskScript) override {
        // The old service is destroyed first, stopping it and freeing the fixed port before the
        // new one binds.
        _service.reset();
        _service = std::make_unique<ServiceUnderTest>(QStringList{u"--task-script"_s, taskScript.value_or(_script.path())},
                                                      QStringList{u"VANTREL_WIREGUARD_RUN_DIR="_s + _tunnel.runDirectory()});
        return _service->started();
    }
    int stop() override { return _service ? _service->stop() : -1; }
    bool running() override { return _service && _service->running(); }
    QString nativePath(const QString &windowsPath) const override { return _drive.native(windowsPath); }
    QString directoryPath() const override { return _drive.root(); }
    void setTaskExitCode(int code) override { _script.setExitCode(code); }
    void setTaskDelaySeconds(double seconds) override { _script.setDelaySeconds(seconds); }
    QStringList taskCalls() const override { return _script.calls(); }
    void setTunnel(const std::optional<QByteArray> &uapiAnswer) override { _tunnel.setAnswer(uapiAnswer); }

    std::optional<QByteArray> exchangeAs(Asker asker, const QByteArray &request, int timeoutMs) override {
        const auto uid = uidOf(asker);
        if (!uid) return std::nullopt;
        return exchange(request, timeoutMs, *uid);
    }

    void handTo(const QString &windowsPath, Asker asker) override {
        const auto uid = uidOf(asker);
        // A failed chown aborts the whole test process.
        if (uid && ::chown(nativePath(windowsPath).toUtf8().constData(), *uid, *uid) != 0) ::abort();
    }

private:
    TempDrive _drive;
    TestTaskScript _script;
    FakeUapiSocket _tunnel;
    std::unique_ptr<ServiceUnderTest> _service;  // declared last: stopped before its drive and script go
};

}  // namespace

// Each call builds a fresh host with its own drive, script and socket.
const ServiceHostKind kLinuxServiceHost{"Linux", [] { return std::unique_ptr<ServiceHost>(std::make_unique<LinuxServiceHost>()); }};

QString serviceLog() {
    // Reads the log file under the mapped Windows path every time, so each call sees the latest
    // lines.
    return fileText(nativePath(kServiceLogPath));
}

bool waitForServiceLog(const QString &text, int timeoutMs) {
    return waitUntilContains(serviceLog, text, timeoutMs);
}

}  // namespace vantrel::test
