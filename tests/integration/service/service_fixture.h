#pragma once
// The real Linux VantrelService binary for integration tests: started on the current
// temporary drive (VANTREL_DRIVE_C) with a task script the test controls, stopped with
// SIGTERM. Its port is fixed, so every test that starts it holds a CTest resource lock.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantrel::test {

using namespace Qt::StringLiterals;

inline const QString kServiceLogPath = u"C:\\ProgramData\\Corlix\\backend.log"_s;
inline const QString kServiceTokenPath = u"C:\\ProgramData\\Corlix\\service_token"_s;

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
    explicit ServiceUnderTest(const QStringList &arguments);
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

// The service's lines in the mapped backend log.
QString serviceLog();
// Waits until the backend log contains `text`.
bool waitForServiceLog(const QString &text, int timeoutMs);

// One raw exchange on a fresh connection: sends `request` (nothing when empty), then reads
// until the service closes the connection or `timeoutMs` passes.
QByteArray exchange(const QByteArray &request, int timeoutMs = 5000);

// The exact bytes the service sends for a status and a JSON body.
QByteArray replyOf(int status, const char *reason, const QByteArray &body);

}  // namespace vantrel::test
