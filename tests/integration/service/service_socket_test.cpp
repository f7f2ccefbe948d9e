// The real Linux VantrelService over a real socket: the cases both hosts share
// (service_protocol_cases*.cpp) and the tunnel state as the Linux `sc` stand-in records it.

#include "tests/integration/service/service_fixture.h"

#include "platform/host/service_record.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

// Both shared suites receive kLinuxServiceHost as their parameter, so every shared case runs
// against the Linux service.
INSTANTIATE_TEST_SUITE_P(LinuxHost, ServiceSocketTest, ::testing::Values(kLinuxServiceHost));
INSTANTIATE_TEST_SUITE_P(LinuxHost, ServiceBindTest, ::testing::Values(kLinuxServiceHost));

class LinuxServiceStatusTest : public RunningServiceTest {};

// The state is read from the service record. An interface that does not exist gives "stopped", lo
// gives "running", and no record at all gives "missing". Each step rewrites or removes the same
// record name, so the reply always reflects the latest write.
TEST_P(LinuxServiceStatusTest, StatusNamesTheTunnelServiceState) {
    const QByteArray status = withToken("GET /status HTTP/1.1", kToken);
    host::ServiceRecord record;
    record.name = "WireGuardTunnel$CorlixDev1";
    record.interfaceName = "vantrel-none0";  // no such interface: installed but stopped
    ASSERT_TRUE(host::writeServiceRecord(record));
    EXPECT_EQ(exchange(status), replyOf(200, "OK", statusBody("stopped")));
    record.interfaceName = "lo";  // always up
    ASSERT_TRUE(host::writeServiceRecord(record));
    EXPECT_EQ(exchange(status), replyOf(200, "OK", statusBody("running")));
    ASSERT_TRUE(host::removeServiceRecord(record.name));
    EXPECT_EQ(exchange(status), replyOf(200, "OK", statusBody("missing")));
}

// With a record naming lo, the tunnel service counts as running, but nothing answers on its
// configuration socket. The counters cannot be read, so the verdict is "unknown", not "no_tunnel".
// Removing the record brings back "no_tunnel".
TEST_P(LinuxServiceStatusTest, HealthIsUnknownWhileTheTunnelServiceRunsWithoutItsSocket) {
    const QByteArray health = withToken("GET /health HTTP/1.1", kToken);
    // The last line of the reply is the whole JSON body, because replyOf ends the headers with an
    // empty line and these bodies contain no newline.
    const auto verdict = [&] { return QJsonDocument::fromJson(exchange(health).split('\n').last()).object()[u"verdict"_s].toString(); };
    host::ServiceRecord record;
    record.name = "WireGuardTunnel$CorlixDev1";
    record.interfaceName = "lo";
    ASSERT_TRUE(host::writeServiceRecord(record));
    EXPECT_EQ(verdict(), u"unknown"_s);
    ASSERT_TRUE(host::removeServiceRecord(record.name));
    EXPECT_EQ(verdict(), u"no_tunnel"_s);
}

INSTANTIATE_TEST_SUITE_P(LinuxHost, LinuxServiceStatusTest, ::testing::Values(kLinuxServiceHost));

}  // namespace
}  // namespace vantrel::test
