// Provisioning with the real stores on a throwaway drive and a scripted API: the developer
// session's local files, reuse of a stored configuration when the service fails, the search
// order of local files, a server the service assigns, and the device-id retry.

#include "app/servers/local_config_candidates.h"
#include "app/servers/provisioning_state.h"

#include "app/api/api_settings.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::ScreenTestBed;
using test::ScriptedAnswer;

// The base configuration file that the development path writes and that the fallback path
// rewrites.
const QString kBase = u"C:\\ProgramData\\Corlix\\CorlixDev1.base.conf"_s;

// Builds a full configuration with the given endpoint. Tests compare written files against it byte
// for byte.
QByteArray config(const char *endpoint) {
    return QByteArray("[Interface]\nPrivateKey = k\nAddress = 10.78.0.9/32\n\n[Peer]\nPublicKey = p\nAllowedIPs = 0.0.0.0/0\nEndpoint = ") +
           endpoint + "\n";
}

// One client: drive, scripted API and the concerns provisioning works with.
struct ProvisioningRig {
    // Builds the stack for the given token, with the session's API base URL set to the scripted
    // server. The error hook records each reaction as "error source user" or "error source
    // background". It reports the error as handled only when the text contains "401". The plan
    // hook keeps the last plan name.
    void start(const QString &token = u"token-of-ann"_s) {
        Session session = bed.session();
        session.accessToken = token;
        session.apiBaseUrl = api.baseUrl();
        context = std::make_unique<ShellContext>(session, bed.environment());
        catalogue = std::make_unique<CatalogueState>(*context);
        routing = std::make_unique<SplitTunnelState>(*context);
        ProvisioningHooks hooks;
        hooks.reactToApiError = [this](std::optional<QString> error, QString source, bool userStarted) -> QCoro::Task<bool> {
            reactions << error.value_or(QString()) + u" "_s + source + (userStarted ? u" user"_s : u" background"_s);
            co_return error && error->contains(u"401"_s);
        };
        hooks.setPlanName = [this](const QString &plan) { planName = plan; };
        provisioning = std::make_unique<ProvisioningState>(*context, *catalogue, *routing, hooks);
    }
    QByteArray file(const QString &path) const { return bed.exists(path) ? bed.drive.readFile(path) : QByteArray("<none>"); }
    // Drains the toast queue. It reads the shown toast and advances the bed's clock four seconds
    // so the next one can appear, stopping at the first empty text.
    QStringList toasts() {
        QStringList shown;
        while (!context->toasts().text().isEmpty()) {
            shown << context->toasts().text();
            bed.clock->advance(std::chrono::seconds(4));
        }
        return shown;
    }
    // Index 0 is the automatic entry and index 1 is the first server, cached as nl-ams-1.
    ServerLocation fallbackServer(int index) const { return catalogue->servers().at(index); }

    ScreenTestBed bed;
    test::ScriptedHttpServer api;
    ApiTestScope scope{ApiDeploymentSettings{api.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
    std::unique_ptr<ShellContext> context;
    std::unique_ptr<CatalogueState> catalogue;
    std::unique_ptr<SplitTunnelState> routing;
    std::unique_ptr<ProvisioningState> provisioning;
    QStringList reactions;
    QString planName;
};

// Mixes the rig into a gtest fixture so tests reach its members directly.
class ProvisioningTest : public ::testing::Test, public ProvisioningRig {};

// Three local files are written. The search order reaches the Desktop file with an unknown address
// before the Downloads file with the legacy endpoint. The file with the other service's endpoint
// comes last. The "qa-sample" token makes this a developer session.
TEST_F(ProvisioningTest, TheDeveloperSessionTakesLocalFilesOnlyAndNeverTheNetwork) {
    bed.drive.writeFile(u"C:\\Users\\ann\\Downloads\\WARP.conf"_s, config("engage.cloudflareclient.com:2408"));
    bed.drive.writeFile(u"C:\\Users\\ann\\Desktop\\CorlixDev1.conf"_s, config("198.51.100.7:51820"));
    bed.drive.writeFile(u"C:\\Users\\ann\\Downloads\\CorlixDev1.conf"_s, config("10.77.1.31:51820"));
    start(u"qa-sample"_s);
    // Social-only routing is on, so the managed file must carry its narrower AllowedIPs.
    routing->setSocialOnlyEnabled(true);

    const ProvisionedConfigResult result = await(provisioning->_ensureProvisionedConfigInteractive(fallbackServer(1)));

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.server, fallbackServer(1));
    EXPECT_EQ(file(kBase), config("10.77.0.31:51820")) << "the legacy endpoint rewritten, the first acceptable file";
    EXPECT_TRUE(file(ScreenTestBed::kManagedConfig).contains("AllowedIPs = 149.154.160.0/20")) << "routing mode applied";
    EXPECT_EQ(file(u"C:\\ProgramData\\Corlix\\server-cache\\nl-ams-1.base.conf"_s), config("10.77.0.31:51820"));
    EXPECT_EQ(toasts(), QStringList{u"CorlixDev1 конфиг восстановлен из C:\\Users\\ann\\Downloads\\CorlixDev1.conf"_s});
    // The silent path makes no request either; the exchange list stays empty across both calls.
    await(provisioning->_ensureProvisionedConfigSilently());
    EXPECT_TRUE(api.exchanges().isEmpty()) << "no request at all";
    EXPECT_TRUE(bed.clientLog().contains(u"ensure config interactive dev result=true"_s));
}

// A place named with "/" (the environment, Qt's own directories) still gives one spelling.
TEST_F(ProvisioningTest, TheDevelopmentToastNamesTheFileWithBackslashesOnly) {
    // Sets USERPROFILE with forward slashes for this test only. The toast must still print the
    // path with backslashes.
    test::ScopedEnv profile("USERPROFILE", u"C:/Users/ann"_s);
    bed.drive.writeFile(u"C:\\Users\\ann\\Downloads\\CorlixDev1.conf"_s, config("10.77.0.31:51820"));
    start(u"qa-sample"_s);
    ASSERT_TRUE(await(provisioning->_ensureProvisionedConfigInteractive(fallbackServer(1))).ok);
    EXPECT_EQ(toasts(), QStringList{u"CorlixDev1 конфиг восстановлен из C:\\Users\\ann\\Downloads\\CorlixDev1.conf"_s});
}

// With no local file, the developer session fails with the dev_config_unavailable code and one
// toast, and sends no request.
TEST_F(ProvisioningTest, TheDeveloperSessionWithoutAnyLocalFileFails) {
    start(u"qa-sample"_s);
    const ProvisionedConfigResult result = await(provisioning->_ensureProvisionedConfigInteractive(fallbackServer(0)));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, u"dev_config_unavailable"_s);
    EXPECT_EQ(toasts(), QStringList{u"Тестовый локальный режим недоступен. Войди в аккаунт, чтобы получить VPN-конфигурацию с сервера."_s});
    EXPECT_TRUE(api.exchanges().isEmpty());
}

// The bootstrap answers 503 and a stored managed configuration is on the drive. Only the first
// server's legacy endpoint is reused, rewritten into the base file and the cache. An unknown
// endpoint, an extra S1 line or the second server's endpoint is refused: the toast is the
// service's error and the managed file stays as it was.
TEST(ProvisioningFallbackTest, AFailingServiceFallsBackToAStoredConfigurationOfTheServer) {
    struct Case {
        const char *name;
        QByteArray stored;
        bool ok;
        QString toast;  // its beginning
    };
    const QString refused = u"Ошибка bootstrap: Ошибка bootstrap (503): {\"detail\":\"down\"}"_s;
    const Case cases[] = {
        {"legacy endpoint rewritten and reused", config("10.77.0.3:51820"), true, u"Использую сохранённый VPN-конфиг."_s},
        {"unknown endpoint never reused", config("198.51.100.7:51820"), false, refused},
        {"obfuscated configuration never reused", config("10.77.0.31:51820") + "\n    S1 = 15\n", false, refused},
        {"another server's endpoint", config("10.77.0.32:51821"), false, refused},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh rig. Its API answer and stored file are set before start builds
        // the stack.
        ProvisioningRig rig;
        rig.api.answer("/api/v1/client/bootstrap", ScriptedAnswer::json(503, R"({"detail":"down"})"));
        rig.bed.drive.writeFile(ScreenTestBed::kManagedConfig, row.stored);
        rig.start();

        const ProvisionedConfigResult result = await(rig.provisioning->_ensureProvisionedConfigInteractive(rig.fallbackServer(1)));

        EXPECT_EQ(result.ok, row.ok);
        const QStringList toasts = rig.toasts();
        ASSERT_EQ(toasts.size(), 1);
        // Only the start of the toast is compared, since the toast may carry more text after it.
        EXPECT_TRUE(toasts[0].startsWith(row.toast)) << toasts[0].toStdString();
        if (row.ok) {
            EXPECT_EQ(rig.file(kBase), config("10.77.0.31:51820"));
            EXPECT_EQ(rig.file(u"C:\\ProgramData\\Corlix\\server-cache\\nl-ams-1.base.conf"_s), config("10.77.0.31:51820"));
        } else {
            EXPECT_EQ(result.message, toasts[0]) << "the server's message as it came";
            EXPECT_EQ(rig.file(ScreenTestBed::kManagedConfig), row.stored) << "left as it was";
        }
    }
}

TEST_F(ProvisioningTest, AnAssignedServerUnknownToTheListIsCachedUnderItsId) {
    api.answer("/api/v1/client/bootstrap", ScriptedAnswer::json(200, R"({"subscription":{"planCode":" trial "}})"));
    api.answer("/api/v1/client/config", ScriptedAnswer::json(200, R"({"configText":"[Peer]\nEndpoint = 10.77.1.31:51820\n",
        "server":{"id":"fra-9","name":" Frankfurt #9 "}})"));
    start();

    const ProvisionedConfigResult result = await(provisioning->_ensureProvisionedConfigInteractive(catalogue->servers().first()));

    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.server->id, u"fra-9"_s);
    EXPECT_EQ(result.server->title, u"Frankfurt #9"_s);
    EXPECT_EQ(result.server->subtitle, u"Выдан backend как рабочий VPN-узел"_s);
    EXPECT_EQ(planName, u"trial"_s);
    EXPECT_EQ(file(u"C:\\ProgramData\\Corlix\\server-cache\\fra-9.base.conf"_s), "[Peer]\nEndpoint = 10.77.0.31:51820\n");
    // Normal mode with leak protection, the default: every address of both families.
    EXPECT_EQ(file(ScreenTestBed::kManagedConfig), "[Peer]\nAllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 10.77.0.31:51820\n");
    // The body of the last request must not contain serverId, because the automatic entry was
    // chosen.
    const QByteArray body = api.exchanges().last().body;
    EXPECT_FALSE(body.contains("serverId")) << "the automatic entry names no server: " << body.constData();
}

TEST_F(ProvisioningTest, ADeviceAttachedToAnotherUserGetsANewIdOnce) {
    // Both bootstrap requests get 409 with the device-attached detail. The client makes a new
    // device id after the first answer, retries once and then returns the failure.
    api.answer("/api/v1/client/bootstrap", ScriptedAnswer::json(409, R"({"detail":"Device attached to another user"})"), 2);
    start();
    // Keeps the id from before the retry so the test can show that it changed.
    const std::optional<QString> before = await(provisioning->_ensureDeviceId());

    const ApiResult<Json> answer = await(provisioning->_bootstrapWithDeviceRetry(true));

    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(api.count("/api/v1/client/bootstrap"), 2) << "one retry, no more";
    EXPECT_NE(context->deviceId, before);
    // The retried request carries the new id.
    EXPECT_TRUE(api.exchanges().last().body.contains(context->deviceId->toUtf8()));
    EXPECT_EQ(toasts(), QStringList{u"Устройство было привязано к старому аккаунту. Создаю новый device id..."_s});
}

// Every attempt of a connect and every route event asks for the id: the cache must survive.
TEST_F(ProvisioningTest, TheCachedDeviceIdServesEveryLaterRequest) {
    start();
    const std::optional<QString> first = await(provisioning->_ensureDeviceId());
    ASSERT_TRUE(first && !first->isEmpty());
    // Two more calls return the same id, and the context holds it.
    for (int call = 0; call < 2; ++call) EXPECT_EQ(await(provisioning->_ensureDeviceId()), first);
    EXPECT_EQ(context->deviceId, first);
}

// Four backup directories, one of which does not start with the backup prefix and is left out.
// Fixed program-data files come first, then one fixed path. The backups follow, matched by prefix
// regardless of case: the switch backup, then the dev1 backup, then the reset backup, each
// contributing four files. Then come program-directory files and user-profile files.
TEST(LocalConfigCandidatesTest, SearchOrderWithBackupsAndEachPathOnce) {
    test::TempDrive drive;
    for (const char *backup : {"backup_dev1_20240101", "Backup_Reset_2", "backup_switch_to_warp_1", "other_backup_dev1"}) {
        drive.makeDirectory(u"C:\\ProgramData\\Corlix\\"_s + QString::fromLatin1(backup));
    }
    // The second place is absent. The third and fourth name the same directory in different letter
    // case, so it is listed once, with three files, under the first spelling.
    LocalConfigPlaces places{u"C:\\ProgramData"_s, std::nullopt, u"D:\\App"_s, u"d:\\app"_s, u"C:\\Users\\ann"_s};

    const QStringList candidates = _preferredLocalConfigCandidates(places);

    const QStringList expected{
        u"C:\\ProgramData\\Corlix\\CorlixDev1.base.conf"_s,
        u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s,
        u"C:\\ProgramData\\Corlix\\CorlixDev1.real.conf"_s,
        u"C:\\ProgramData\\Corlix\\CorlixDev1.seed.conf"_s,
        u"C:\\ProgramData\\Corlix\\Corlix.base.conf"_s,
        u"C:\\ProgramData\\Corlix\\Corlix.conf"_s,
        u"C:\\ProgramData\\Corlix\\Corlix.conf.full.bak"_s,
        u"C:\\313\\CorlixDev1.real.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_switch_to_warp_1\\CorlixDev1.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_switch_to_warp_1\\CorlixDev1.base.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_switch_to_warp_1\\Corlix.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_switch_to_warp_1\\Corlix.base.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_dev1_20240101\\CorlixDev1.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_dev1_20240101\\CorlixDev1.base.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_dev1_20240101\\Corlix.conf"_s,
        u"C:\\ProgramData\\Corlix\\backup_dev1_20240101\\Corlix.base.conf"_s,
        u"C:\\ProgramData\\Corlix\\Backup_Reset_2\\CorlixDev1.conf"_s,
        u"C:\\ProgramData\\Corlix\\Backup_Reset_2\\CorlixDev1.base.conf"_s,
        u"C:\\ProgramData\\Corlix\\Backup_Reset_2\\Corlix.conf"_s,
        u"C:\\ProgramData\\Corlix\\Backup_Reset_2\\Corlix.base.conf"_s,
        u"D:\\App\\CorlixDev1.real.conf"_s,
        u"D:\\App\\CorlixDev1.conf"_s,
        u"D:\\App\\Corlix.conf"_s,
        u"C:\\Users\\ann\\Desktop\\CorlixDev1.real.conf"_s,
        u"C:\\Users\\ann\\Desktop\\CorlixDev1.conf"_s,
        u"C:\\Users\\ann\\Downloads\\CorlixDev1.real.conf"_s,
        u"C:\\Users\\ann\\Downloads\\CorlixDev1.conf"_s,
        u"C:\\Users\\ann\\Downloads\\WARP.conf"_s,
        u"C:\\Users\\ann\\Desktop\\WARP.conf"_s,
    };
    EXPECT_EQ(candidates, expected);
}

// Forward slashes become backslashes in every candidate. Count: 7 fixed files, 1 fixed path, 4 for
// the one backup, 3 in the program directory and 6 in the profile, 21 in all. The working
// directory differs from the program directory only in case and slashes, so it adds none.
TEST(LocalConfigCandidatesTest, PlacesNamedWithSlashesGiveOneSpellingPerFile) {
    test::TempDrive drive;
    drive.makeDirectory(u"C:\\ProgramData\\Corlix\\backup_dev1_1"_s);
    // The program's directory as Qt names it, the working directory as typed in a console.
    LocalConfigPlaces places{u"C:/ProgramData"_s, u"C:"_s, u"C:/Program Files/Vantrel"_s, u"c:\\program files\\vantrel"_s,
                             u"C:/Users/ann"_s};

    const QStringList candidates = _preferredLocalConfigCandidates(places);

    for (const QString &path : candidates) EXPECT_FALSE(path.contains(u'/')) << path.toStdString();
    EXPECT_TRUE(candidates.contains(u"C:\\ProgramData\\Corlix\\backup_dev1_1\\CorlixDev1.conf"_s));
    EXPECT_TRUE(candidates.contains(u"C:\\Program Files\\Vantrel\\CorlixDev1.real.conf"_s));
    EXPECT_TRUE(candidates.contains(u"C:\\Users\\ann\\Desktop\\WARP.conf"_s));
    EXPECT_EQ(candidates.size(), 7 + 1 + 4 + 3 + 6) << "the working directory is the program's directory once more";
}

}  // namespace
}  // namespace vantrel
