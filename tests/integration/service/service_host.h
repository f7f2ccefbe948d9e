#pragma once
// A VantrelService for the tests that hold both hosts to one set of replies: the Linux host
// started directly on a temporary drive (service_fixture.h), or the Windows host under Wine,
// started through the service control manager (tests/integration/wine). Such tests are
// value-parameterised over the kind of host, and each test binary instantiates them with
// its own.

#include "tests/integration/service/service_wire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace vantrel::test {

using namespace Qt::StringLiterals;

inline const QString kServiceLogPath = u"C:\\ProgramData\\Corlix\\backend.log"_s;
inline const QString kServiceTokenPath = u"C:\\ProgramData\\Corlix\\service_token"_s;
inline const QString kManagedConfigPath = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;

// Who sends a request, as the service tells users apart: an administrator, an ordinary user,
// a second ordinary user, or a program the service cannot map to any user.
enum class Asker { Administrator, User, OtherUser, Unidentified };

// The UTF-8 text of a native file, empty when it cannot be read.
QString fileText(const QString &nativePath);
// Waits until `text()` contains `part`; false once `timeoutMs` has passed.
bool waitUntilContains(const std::function<QString()> &text, const QString &part, int timeoutMs);

class ServiceHost {
public:
    virtual ~ServiceHost() = default;

    // Starts the service with the host's test task, or with `taskScript` (path text as the
    // service takes it). True once it has logged that it listens; false when it logs that
    // the port is taken, or does not start.
    virtual bool start(const std::optional<QString> &taskScript = std::nullopt) = 0;
    // Stops the service as its host's manager does: its exit code, 0 after a clean stop,
    // -1 when it did not stop in time.
    virtual int stop() = 0;
    virtual bool running() = 0;

    // Native path of Windows path text on the service's drive C:.
    virtual QString nativePath(const QString &windowsPath) const = 0;
    // An existing directory, named as the service names paths.
    virtual QString directoryPath() const = 0;

    // The test task: its exit code and run time for the next runs, and the arguments of
    // every run so far after the script's path ("-Action Connect").
    virtual void setTaskExitCode(int code) = 0;
    virtual void setTaskDelaySeconds(double seconds) = 0;
    virtual QStringList taskCalls() const = 0;

    // The managed tunnel as WireGuard's configuration interface shows it to the service:
    // what it answers to "get=1", or none for no tunnel (its socket or pipe gone). Returns
    // once the service can reach it.
    virtual void setTunnel(const std::optional<QByteArray> &uapiAnswer) = 0;
    // One exchange (as exchange() in service_wire.h) from a program of `asker`; none when
    // this host cannot send as that asker.
    virtual std::optional<QByteArray> exchangeAs(Asker asker, const QByteArray &request, int timeoutMs = 5000) = 0;
    // The existing file at `windowsPath` becomes `asker`'s, as if that user had written it.
    virtual void handTo(const QString &windowsPath, Asker asker) = 0;

    void writeFile(const QString &windowsPath, const QByteArray &content) const;
    bool removeFile(const QString &windowsPath) const;
    // The service's lines in its backend log.
    QString serviceLog() const;
    // Waits until the backend log contains `text`.
    bool waitForServiceLog(const QString &text, int timeoutMs) const;
};

// The parameter of the shared suites: which host, and how to make a fresh one.
struct ServiceHostKind {
    const char *name;
    std::unique_ptr<ServiceHost> (*make)();
};

inline void PrintTo(const ServiceHostKind &kind, std::ostream *out) {
    *out << kind.name;
}

// A fresh host per test, not yet started.
class ServiceHostTest : public ::testing::TestWithParam<ServiceHostKind> {
protected:
    void SetUp() override { _host = GetParam().make(); }
    ServiceHost &host() const { return *_host; }

private:
    std::unique_ptr<ServiceHost> _host;
};

// A started host whose token file holds kToken with blanks around it.
class RunningServiceTest : public ServiceHostTest {
protected:
    void SetUp() override {
        ServiceHostTest::SetUp();
        host().writeFile(kServiceTokenPath, "  " + kToken + "\r\n");
        ASSERT_TRUE(host().start());
    }
};

// The suites both hosts run (service_protocol_cases.cpp, service_attack_cases.cpp).
class ServiceSocketTest : public RunningServiceTest {};
class ServiceUnderAttackTest : public RunningServiceTest {};
class ServiceBindTest : public ServiceHostTest {};

}  // namespace vantrel::test
