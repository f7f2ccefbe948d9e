// The support report code and summary: decoded with the standard tools (base64 after the
// url-alphabet translation, gunzip) to exactly the expected JSON bytes for a fixed status
// and moment; the time text; the four status lines of the support screen.

#include "app/diagnostics/support_report.h"
#include "app/diagnostics/diagnostics_status.h"

#include "tests/unit/diagnostics/diagnostics_test_support.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// 2026-12-14T15:21:05.123Z
const ReportClock::time_point kMoment = ReportClock::time_point(1797261665123ms);

// A running tunnel with a handshake 30 seconds before the moment, 2048 bytes received and 512
// sent, one competing service, and the main route on the wired adapter.
WireGuardRuntimeStatus connectedStatus() {
    WireGuardRuntimeStatus status;
    status.serviceState = u"running"_s;
    status.interfacePresent = true;
    status.configEndpoint = u"203.0.113.7:51820"_s;
    status.runtimeEndpoint = u"203.0.113.7:51820"_s;
    status.mode = u"social_only"_s;
    // The moment's whole seconds minus 30, which is recent enough to count as active.
    status.latestHandshake = 1797261665 - 30;
    // 2048 bytes print as "2.0 KiB", while 512 stays "512 B".
    status.rxBytes = 2048;
    status.txBytes = 512;
    status.otherServices = {u"service:OpenVPNService"_s};
    status.primaryRouteAlias = u"Ethernet"_s;
    return status;
}

// Alone on the machine, everything through the tunnel, its configuration blocking the rest.
WireGuardRuntimeStatus protectedStatus() {
    // Derived from the connected status, so only the mode, the blocking flag, the competing
    // services and the route owner differ.
    WireGuardRuntimeStatus status = connectedStatus();
    status.mode = u"full_tunnel"_s;
    status.configBlocksUntunnelled = true;
    status.otherServices.clear();
    status.primaryRouteAlias = u"CorlixDev1"_s;
    return status;
}

TEST(SupportReport, TheCodeDecodesToExactlyTheExpectedJson) {
    struct Case {
        const char *name;
        SupportReportFacts facts;
        QByteArray json;
    };
    // The third row has no runtime status. Its fields fall back to "unknown", "none", false, empty
    // strings and zero traffic.
    const Case cases[] = {
        {"a connected tunnel beside another VPN",
         {u"анна@example.com"_s, u"dev-42"_s, true, true, true, connectedStatus()},
         R"({"schema":1,"product":"Vantrel","appVersion":"0.2.39-windows-clean-server-ui","build":"corlix-safety-runtime-20260428-2355",)"
         R"("createdAt":"2026-12-14T15:21:05.123Z","platform":"windows","email":"анна@example.com","deviceUid":"dev-42",)"
         R"("configExists":true,"wireGuardFound":true,"admin":true,"service":"running","mode":"social only","hasHandshake":true,)"
         R"("hasTraffic":true,"traffic":"rx 2.0 KiB / tx 512 B","realTunnel":true,"competingVpn":"service:OpenVPNService",)"
         R"("routeOwner":"Ethernet","routeHint":"Есть другой активный VPN-интерфейс или сервис. Он может мешать подключению Vantrel.",)"
         R"("endpoint":"203.0.113.7:51820","leakProtection":false})"},
        {"a protected full tunnel",
         {u"ann@example.com"_s, u"dev-42"_s, true, true, false, protectedStatus()},
         R"({"schema":1,"product":"Vantrel","appVersion":"0.2.39-windows-clean-server-ui","build":"corlix-safety-runtime-20260428-2355",)"
         R"("createdAt":"2026-12-14T15:21:05.123Z","platform":"windows","email":"ann@example.com","deviceUid":"dev-42",)"
         R"("configExists":true,"wireGuardFound":true,"admin":false,"service":"running","mode":"full tunnel","hasHandshake":true,)"
         R"("hasTraffic":true,"traffic":"rx 2.0 KiB / tx 512 B","realTunnel":true,"competingVpn":"none","routeOwner":"CorlixDev1",)"
         R"("routeHint":"Основной IPv4-маршрут уже у CorlixDev1.","endpoint":"203.0.113.7:51820","leakProtection":true})"},
        {"sent during a refresh: no runtime status",
         {u"ann@example.com"_s, QString(), false, false, false, std::nullopt},
         R"({"schema":1,"product":"Vantrel","appVersion":"0.2.39-windows-clean-server-ui","build":"corlix-safety-runtime-20260428-2355",)"
         R"("createdAt":"2026-12-14T15:21:05.123Z","platform":"windows","email":"ann@example.com","deviceUid":"",)"
         R"("configExists":false,"wireGuardFound":false,"admin":false,"service":"unknown","mode":"unknown","hasHandshake":false,)"
         R"("hasTraffic":false,"traffic":"rx 0 B / tx 0 B","realTunnel":false,"competingVpn":"none","routeOwner":"unknown",)"
         R"("routeHint":"","endpoint":"","leakProtection":false})"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString code = vantrelSupportReportCode(row.facts, kMoment);
        ASSERT_TRUE(code.startsWith(u"VNTL1."_s));
        // Url-safe base64 uses '-' and '_', and the decoder translates them back before decoding.
        EXPECT_FALSE(code.contains(u'+') || code.contains(u'/')) << "the url-safe alphabet";
        // The six-character prefix plus padded base64, whose length is a multiple of 4, gives 6 +
        // 4k, which is 2 modulo 4.
        EXPECT_EQ(code.size() % 4, 2) << "padded base64 after the six-character prefix";
        // Compared as std::string so that a mismatch prints both texts in full.
        EXPECT_EQ(test::decodeReportWithStandardTools(code).toStdString(), row.json.toStdString());
    }
}

TEST(SupportReport, TheTimeHasMillisecondsAndMicrosecondsOnlyWhenThereAreSome) {
    struct Case {
        ReportClock::time_point moment;
        QString text;
    };
    // Whole milliseconds print three digits even when they are zero. A sub-millisecond part widens
    // the fraction to six digits; for example, 7 µs gives .000007.
    const Case cases[] = {
        {ReportClock::time_point(1797261665000ms), u"2026-12-14T15:21:05.000Z"_s},
        {ReportClock::time_point(1797261665123ms), u"2026-12-14T15:21:05.123Z"_s},
        {ReportClock::time_point(1797261665123456us), u"2026-12-14T15:21:05.123456Z"_s},
        {ReportClock::time_point(1797261665000007us), u"2026-12-14T15:21:05.000007Z"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(vantrelUtcTimeText(row.moment), row.text);
    }
}

// Six comma-separated key=value items. With no status, each item takes its fallback.
TEST(SupportReport, TheSummaryNamesSixItems) {
    EXPECT_EQ(
        vantrelSupportSummary(connectedStatus(), kMoment),
        u"service=running, mode=social only, handshake=yes, traffic=rx 2.0 KiB / tx 512 B, competing=service:OpenVPNService, route=Ethernet"_s);
    EXPECT_EQ(vantrelSupportSummary(std::nullopt, kMoment),
              u"service=unknown, mode=unknown, handshake=no, traffic=rx 0 B / tx 0 B, competing=none, route=unknown"_s);
}

TEST(DiagnosticsStatus, EachLineFollowsTheTunnel) {
    // Starts from the connected status with no competing services, so each case changes only what
    // its name says.
    auto with = [](auto change) {
        WireGuardRuntimeStatus status = connectedStatus();
        status.otherServices.clear();
        change(status);
        return std::optional<WireGuardRuntimeStatus>(status);
    };
    struct Case {
        const char *name;
        bool configExists;
        std::optional<WireGuardRuntimeStatus> status;
        QStringList texts;
    };
    const Case cases[] = {
        {"connected", true, with([](auto &) {}), {u"готов"_s, u"получена"_s, u"активно"_s, u"не мешают"_s}},
        {"no status yet", false, std::nullopt, {u"нужно переустановить"_s, u"ещё не получена"_s, u"не активно"_s, u"не мешают"_s}},
        {"stopped service is ready",
         true,
         with([](auto &s) { s.serviceState = u"stopped"_s; }),
         {u"готов"_s, u"получена"_s, u"проверяется"_s, u"не мешают"_s}},
        {"not installed",
         true,
         with([](auto &s) { s.serviceState = u"not_installed"_s; }),
         {u"нужно переустановить"_s, u"получена"_s, u"проверяется"_s, u"не мешают"_s}},
        {"recent handshake, no traffic",
         true,
         with([](auto &s) { s.rxBytes = s.txBytes = 0; }),
         {u"готов"_s, u"получена"_s, u"проверяется"_s, u"не мешают"_s}},
        {"old handshake, no traffic",
         true,
         with([](auto &s) {
             // Traffic is zero and the handshake is 600 seconds old, so the connection reads as
             // inactive. With a recent handshake and no traffic it reads as still being checked.
             s.rxBytes = s.txBytes = 0;
             s.latestHandshake = 1797261665 - 600;
         }),
         {u"готов"_s, u"получена"_s, u"не активно"_s, u"не мешают"_s}},
        {"another VPN adapter",
         true,
         with([](auto &s) { s.otherInterfaces = {u"adapter:ProtonVPN"_s}; }),
         {u"готов"_s, u"получена"_s, u"активно"_s, u"обнаружен другой VPN"_s}},
    };
    const QStringList goodTexts{u"готов"_s, u"получена"_s, u"активно"_s, u"не мешают"_s};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QList<DiagnosticsStatusLine> lines = vantrelDiagnosticsStatusLines(row.configExists, row.status, kMoment);
        // ASSERT so that a wrong count stops the case before the positional comparisons.
        ASSERT_EQ(lines.size(), 4);
        QStringList labels, texts;
        for (const DiagnosticsStatusLine &line : lines) {
            labels << line.label;
            texts << line.text;
            // A line is good exactly when its text is one of the four good texts.
            EXPECT_EQ(line.good, goodTexts.contains(line.text)) << line.label.toStdString();
        }
        EXPECT_EQ(labels, (QStringList{u"Системный компонент"_s, u"VPN-конфигурация"_s, u"Подключение"_s, u"Другие VPN"_s}));
        EXPECT_EQ(texts, row.texts);
    }
}

}  // namespace
}  // namespace vantrel
