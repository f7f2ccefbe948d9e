#pragma once
// The real Linux VantrelService binary for integration tests: started on the current
// temporary drive (VANTREL_DRIVE_C) with a task script the test controls, stopped with
// SIGTERM. Its port is fixed, so every test that starts it holds a CTest resource lock.

#include "tests/support/temp_drive.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::test {

using namespace Qt::StringLiterals;

inline const QString kServiceLogPath = u"C:\\ProgramData\\Corlix\\backend.log"_s;
inline const QString kServiceTokenPath = u"C:\\ProgramData\\Corlix\\service_token"_s;

inline const QByteArray kToken = "svc-token-0123456789-abcdefghij";
inline const QByteArray kPing = R"({"ok":true,"service":"VantrelService","authRequired":true})";

inline QByteArray statusBody(const char *state) {
    return QByteArray(R"({"ok":true,"service":"VantrelService","tunnelService":"WireGuardTunnel$CorlixDev1","tunnelState":")") + state +
           "\"}";
}

inline QByteArray failureBody(const char *message) {
    return QByteArray(R"({"ok":false,"message":")") + message + "\"}";
}

inline QByteArray taskBody(bool ok, int exitCode, const char *message) {
    return QByteArray("{\"ok\":") + (ok ? "true" : "false") + ",\"exitCode\":" + QByteArray::number(exitCode) + ",\"message\":\"" +
           message + "\"}";
}

inline QByteArray withToken(const QByteArray &requestLine, const QByteArray &token) {
    return requestLine + "\r\nX-Vantrel-Local-Token: " + token + "\r\n\r\n";
}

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

// Another process's listener on 127.0.0.1:48737 while it lives.
class PortBlocker {
public:
    PortBlocker();
    ~PortBlocker();
    PortBlocker(const PortBlocker &) = delete;
    PortBlocker &operator=(const PortBlocker &) = delete;
    bool bound() const { return _bound; }

private:
    int _fd;
    bool _bound = false;
};

// A started service on a fresh drive whose token file holds kToken with blanks around it.
class RunningServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive.writeFile(kServiceTokenPath, "  " + kToken + "\r\n");
        service = std::make_unique<ServiceUnderTest>(QStringList{u"--task-script"_s, script.path()});
        ASSERT_TRUE(service->started());
    }

    TempDrive drive;
    TestTaskScript script;
    std::unique_ptr<ServiceUnderTest> service;
};

// The service's lines in the mapped backend log.
QString serviceLog();
// Waits until the backend log contains `text`.
bool waitForServiceLog(const QString &text, int timeoutMs);

// A client connection to 127.0.0.1:48737 that the test drives byte by byte.
class LocalConnection {
public:
    LocalConnection();
    ~LocalConnection();
    LocalConnection(const LocalConnection &) = delete;
    LocalConnection &operator=(const LocalConnection &) = delete;

    bool connected() const { return _connected; }
    void send(const QByteArray &bytes) const;
    void shutdownSending() const;
    // Reads until the service closes the connection or `timeoutMs` passes.
    QByteArray readAll(int timeoutMs = 5000) const;
    // True while the service has neither replied nor closed the connection.
    bool waiting() const;

private:
    int _fd;
    bool _connected = false;
};

// One raw exchange on a fresh connection: sends `request` (nothing when empty), then reads
// until the service closes the connection or `timeoutMs` passes.
QByteArray exchange(const QByteArray &request, int timeoutMs = 5000);

// The exact bytes the service sends for a status and a JSON body.
QByteArray replyOf(int status, const char *reason, const QByteArray &body);

}  // namespace vantrel::test
