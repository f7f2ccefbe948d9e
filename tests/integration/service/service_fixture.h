#pragma once
// The real Linux VantrelService binary for integration tests: started on the current
// temporary drive (VANTREL_DRIVE_C) with a task script the test controls, stopped with
// SIGTERM. Its port is fixed, so every test that starts it holds a CTest resource lock.

#include "tests/integration/service/fake_uapi_socket.h"
#include "tests/integration/service/service_host.h"
#include "tests/support/temp_drive.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

namespace vantrel::test {

// A shell task script whose behaviour the test changes between requests: it appends its
// arguments to "calls" (its process id to "pid"), sleeps for the seconds in "delay" and exits with "exit_code".
class TestTaskScript {
public:
    TestTaskScript();
    ~TestTaskScript();
    TestTaskScript(const TestTaskScript &) = delete;
    TestTaskScript &operator=(const TestTaskScript &) = delete;
    QString path() const;
    void setExitCode(int code) const;
    void setDelaySeconds(double seconds) const;
    QStringList calls() const;

private:
    void writeValue(const QString &name, const QByteArray &value) const;
    QTemporaryDir _dir;
};

class ServiceUnderTest {
public:
    // `environment`: added to the test's own.
    explicit ServiceUnderTest(const QStringList &arguments, const QStringList &environment = {});
    ~ServiceUnderTest();
    ServiceUnderTest(const ServiceUnderTest &) = delete;
    ServiceUnderTest &operator=(const ServiceUnderTest &) = delete;

    // True once the service has logged that it listens.
    bool started() const { return _started; }
    bool running() const { return _process.state() == QProcess::Running; }
    // SIGTERM, then the exit code (-1 when it did not end in time).
    int stop(int timeoutMs = 8000);

    static QString binary();

private:
    QProcess _process;
    bool _started = false;
};

// The two ordinary users of the Linux host's tests.
inline constexpr uid_t kUserUid = 65534;
inline constexpr uid_t kOtherUserUid = 65533;

// The Linux host on a fresh drive of its own, with a TestTaskScript and a FakeUapiSocket.
extern const ServiceHostKind kLinuxServiceHost;

// The service's lines in the mapped backend log.
QString serviceLog();
// Waits until the backend log contains `text`.
bool waitForServiceLog(const QString &text, int timeoutMs);

}  // namespace vantrel::test
