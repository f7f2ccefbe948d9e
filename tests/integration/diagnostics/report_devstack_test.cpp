// The support page's report against the development service's real API program: the page
// sends it with the signed-in account's token, the service stores it decoded, and the
// operator's listing shows the same object beside the code, equal to what the standard tools
// decode from the code.

#include "app/diagnostics/diagnostics_route.h"
#include "tests/integration/updates/dev_update_service.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_tunnel_machine.h"
#include "tests/unit/diagnostics/diagnostics_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

TEST(SupportReportOnTheDevelopmentService, IsStoredAndDecodesThereToTheSameObject) {
    test::ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    test::ScriptedTunnelMachine machine{runner};
    test::DevUpdateService service;
    bed.drive.writeFile(u"C:\\ProgramData\\Corlix\\state\\device_id.txt"_s, "dev_0123456789abcdef0123456789abcdef\n");
    const ApiResult<Session> signedIn = test::await(CorlixApi().registerAccount(u"ann@example.com"_s, u"report-secret-1"_s));
    ASSERT_TRUE(signedIn.ok) << signedIn.error.value_or(QString()).toStdString();
    ShellContext context{*signedIn.data, bed.environment()};
    DiagnosticsRoute route{context};
    route.open();
    DiagnosticsPageState *page = route.page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->refreshing(); }, 10000));

    page->sendReport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->sending(); }, 20000));
    EXPECT_EQ(page->resultMessage(), DiagnosticsPageState::kSentMessage);
    EXPECT_FALSE(page->hasFallbackCode());

    const Json listed = Json::parse(service.op({u"reports"_s, u"--email"_s, u"ann@example.com"_s}).toStdString());
    ASSERT_TRUE(listed.is_array());
    ASSERT_EQ(listed.size(), 1u);
    const Json &stored = listed.front();
    EXPECT_EQ(stored["deviceUid"], "dev_0123456789abcdef0123456789abcdef");
    EXPECT_EQ(stored["summary"], utf8(page->_supportSummary()));
    const QString code = fromUtf8(stored["code"].get<std::string>());
    const Json decoded = Json::parse(test::decodeReportWithStandardTools(code).toStdString());
    EXPECT_EQ(stored["report"], decoded) << "the service's decoding and the standard tools' agree";
    EXPECT_EQ(decoded["email"], "ann@example.com");
    EXPECT_EQ(decoded["service"], "running");
    EXPECT_EQ(decoded["realTunnel"], true);
    const std::string token = utf8(signedIn.data->accessToken);
    EXPECT_EQ(listed.dump().find(token), std::string::npos) << "the token is nowhere in what support sees";
}

}  // namespace
}  // namespace vantrel
