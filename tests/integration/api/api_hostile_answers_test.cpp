// Hostile answers from a server the client trusts (a certificate of a trusted authority, on
// the API's addresses), inside a network namespace of this test's own (its launcher): JSON
// nested 100 000 levels deep, a 3 GB body (announced or not), a chunked body without end,
// and a redirect to another host of a request carrying the session. Through the API calls in
// this process and through vantrelctl, the real program: each ends with the client's own
// error, in bounded memory and time, and the session's token never reaches the other host.

#include "app/api/api_settings.h"
#include "app/api/auth_messages.h"
#include "app/api/corlix_api.h"
#include "tests/support/await.h"
#include "tests/support/network_namespace.h"
#include "tests/support/resource_usage.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_drive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScriptedAnswer;
using test::ScriptedHttpServer;
using test::TlsIdentity;

constexpr qint64 kThreeGB = 3LL * 1000 * 1000 * 1000;
const QString kApiHost = u"10.88.0.1"_s;
const QString kOtherHost = u"10.88.0.2"_s;
const QString kRefused = u"Сервер Vantrel прислал ответ, который нельзя принять. Попробуй ещё раз позже."_s;

QByteArray okHead(const QByteArray &fields) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + fields + "Connection: close\r\n\r\n";
}

QByteArray nestedJson(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

struct HostileCase {
    const char *name;
    ScriptedAnswer answer;
    const char *cause;  // in the error text
};

const std::vector<HostileCase> &hostileCases() {
    static const std::vector<HostileCase> cases{
        {"JSON nested 100 000 levels deep", ScriptedAnswer::json(200, nestedJson(100000)), "JSON nested deeper than 64 levels"},
        {"3 GB announced", ScriptedAnswer::streamed(okHead("Content-Length: " + QByteArray::number(kThreeGB) + "\r\n"), kThreeGB),
         "Answer refused: the body is larger than 4194304 bytes"},
        {"3 GB without a length", ScriptedAnswer::streamed(okHead(""), kThreeGB), "Answer refused: the body is larger than 4194304 bytes"},
        {"chunks without end", ScriptedAnswer::streamed(okHead("Transfer-Encoding: chunked\r\n"), -1, true),
         "Answer refused: the body is larger than 4194304 bytes"},
    };
    return cases;
}

// The addresses this test stands on exist only in its own network: a namespace with nothing
// but the loopback interface. Anywhere else the test touches nothing and is skipped.
bool inPrivateNetwork() {
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    return interfaces.size() == 1 && interfaces.first().type() == QNetworkInterface::Loopback;
}

// Gives the private network's loopback interface `hosts`, before anything listens on them.
struct LoopbackAddresses {
    explicit LoopbackAddresses(const QStringList &hosts) {
        if (!inPrivateNetwork()) return;
        for (const QString &host : hosts) test::runCommand({u"ip"_s, u"addr"_s, u"replace"_s, host + u"/32"_s, u"dev"_s, u"lo"_s});
    }
};

// Certificates for every host, each trusted through one authority file.
struct Identities {
    explicit Identities(const QStringList &hosts) {
        QFile authorities(directory.filePath(u"authorities.pem"_s));
        authorities.open(QIODevice::WriteOnly);
        for (const QString &host : hosts) {
            const TlsIdentity identity = TlsIdentity::selfSigned(directory.path(), host);
            QFile certificate(identity.certificateFile);
            certificate.open(QIODevice::ReadOnly);
            authorities.write(certificate.readAll());
            byHost.insert(host, identity);
        }
        authorityFile = authorities.fileName();
    }
    QTemporaryDir directory;
    QMap<QString, TlsIdentity> byHost;
    QString authorityFile;
};

class ApiHostileAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inPrivateNetwork()) GTEST_SKIP() << "runs only in a network of its own (tests/support/in_private_network.sh)";
    }
    static QStringList hosts() { return {kApiHost, kOtherHost}; }

    const LoopbackAddresses addresses{hosts()};
    test::TempDrive drive;
    Identities identities{hosts()};
    ScriptedHttpServer api{8443, identities.byHost[kApiHost], QHostAddress(kApiHost)};
    ScriptedHttpServer other{8443, identities.byHost[kOtherHost], QHostAddress(kOtherHost)};
    ApiTestScope scope{ApiDeploymentSettings{api.baseUrl(), QString(), QString(), 18000, identities.authorityFile}};
};

TEST_F(ApiHostileAnswers, EndInTheClientsOwnErrorInBoundedMemoryAndTime) {
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        api.answer("/api/", c.answer, 2);
        test::ResidentMemory::resetPeak();
        const qint64 start = test::ResidentMemory::currentKiB();
        QElapsedTimer clock;
        clock.start();

        const ApiResult<Json> withToken = test::await(CorlixApi().fetchEmailStatus(u"token-of-ann"_s));
        const ApiResult<Json> challenge = test::await(CorlixApi().startAuthChallenge(u"ann@example.com"_s));

        for (const ApiResult<Json> &result : {withToken, challenge}) {
            ASSERT_FALSE(result.ok);
            EXPECT_TRUE(result.error->startsWith(u"Ошибка сети: "_s)) << result.error->toStdString();
            EXPECT_TRUE(result.error->contains(QString::fromLatin1(c.cause))) << result.error->toStdString();
            EXPECT_EQ(authUserMessage(*result.error, u"fallback"_s), kRefused);
        }
        const qint64 grownKiB = test::ResidentMemory::peakKiB() - start;
        EXPECT_LT(grownKiB, 100 * 1024) << "resident memory above the start, KiB";
        std::cout << c.name << ": " << clock.elapsed() << " ms, peak " << grownKiB / 1024 << " MiB above the start" << std::endl;
        EXPECT_LT(clock.elapsed(), 60000) << "a generous outer limit";
    }
}

// Same origin only for a request with the session's token: another host never sees it, nor
// can its answer (a 401 above all) stand for the API's. Requests without a token still follow.
TEST_F(ApiHostileAnswers, TheSessionsTokenNeverFollowsARedirectToAnotherHost) {
    const auto redirect = [](const QString &to) {
        return ScriptedAnswer::raw("HTTP/1.1 302 Found\r\nLocation: " + to.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
    };
    other.fallback = ScriptedAnswer::json(401, R"({"detail":"unauthorized"})");
    api.answer("/api/v1/auth/email/status", redirect(other.baseUrl() + u"/api/v1/auth/email/status"_s));
    api.answer("/api/v1/subscription/me", redirect(other.baseUrl() + u"/api/v1/subscription/me"_s));
    api.answer("/api/v1/auth/phone/status", redirect(u"/api/v1/moved/phone"_s));
    api.answer("/api/v1/moved/phone", ScriptedAnswer::json(200, R"({"phone":"+7","phoneVerified":true})"));
    api.answer("/api/v1/catalog/servers", redirect(other.baseUrl() + u"/api/v1/catalog/servers"_s));
    other.answer("/api/v1/catalog/servers", ScriptedAnswer::json(200, R"({"catalog":{"servers":[]}})"));

    const ApiResult<Json> email = test::await(CorlixApi().fetchEmailStatus(u"token-of-ann"_s));
    EXPECT_FALSE(email.ok);
    EXPECT_TRUE(email.error->contains(u"Redirect failed: the session's token stays with its own host"_s)) << email.error->toStdString();
    EXPECT_EQ(authUserMessage(*email.error, u"fallback"_s), kRefused);
    const ApiResult<QString> plan = test::await(CorlixApi().fetchPlanName(u"token-of-ann"_s));
    EXPECT_FALSE(plan.ok) << "the plan name's own request too";
    EXPECT_EQ(other.exchanges().size(), 0) << "the other host saw nothing";

    const ApiResult<Json> phone = test::await(CorlixApi().fetchPhoneStatus(u"token-of-ann"_s));
    EXPECT_TRUE(phone.ok) << "within its origin a redirect is followed";
    EXPECT_EQ(api.exchanges().last().header("authorization"), "Bearer token-of-ann");

    const ApiResult<Json> catalog = test::await(CorlixApi().fetchServerCatalog());
    EXPECT_TRUE(catalog.ok) << "without a token nothing is at stake";
    ASSERT_EQ(other.exchanges().size(), 1);
    EXPECT_FALSE(other.exchanges().first().hasHeader("authorization"));
}

// vantrelctl against the same answers on the addresses built into it: it ends by itself
// with the client's own message, far below the memory the answers ask for.
TEST_F(ApiHostileAnswers, VantrelctlEndsWithItsOwnMessage) {
    QList<QUrl> bases;
    const ApiDeploymentSettings builtIn = ApiDeploymentSettings::builtIn();
    QStringList baseTexts = builtIn.fallbackBaseUrls.split(u',', Qt::SkipEmptyParts);
    baseTexts << builtIn.primaryBaseUrl;
    for (const QString &base : baseTexts) bases << QUrl(base.trimmed());
    QStringList builtInHosts;
    for (const QUrl &base : bases) {
        if (QHostAddress(base.host()).isNull()) GTEST_SKIP() << "the built-in API is not on an address of this network";
        builtInHosts << base.host();
    }
    builtInHosts.removeDuplicates();
    const LoopbackAddresses builtInAddresses(builtInHosts);
    const Identities builtInIdentities(builtInHosts);
    const QStringList environment{u"VANTREL_DRIVE_C="_s + drive.root(), u"VANTREL_EXTRA_CA_FILE="_s + builtInIdentities.authorityFile,
                                  u"TMPDIR="_s + drive.root()};
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ScriptedHttpServer>> servers;
        for (const QUrl &base : bases) {
            const TlsIdentity &identity = builtInIdentities.byHost[base.host()];
            servers.push_back(std::make_unique<ScriptedHttpServer>(base.port(443), identity, QHostAddress(base.host())));
            servers.back()->answer("/healthz", ScriptedAnswer::json(200, "{}")).answer("/api/", c.answer);
        }
        const test::MeasuredRun run =
            test::runMeasured({QString::fromUtf8(VANTREL_CTL), u"code-request"_s, u"--email"_s, u"ann@example.com"_s}, environment, 120s);
        EXPECT_TRUE(run.exited) << "signal " << run.signal << (run.killedAtLimit ? ", killed at the outer limit" : "");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(run.standardError).contains(kRefused)) << run.standardError.toStdString();
        EXPECT_LT(run.peakResidentKiB, 200 * 1024) << "peak resident memory, KiB";
        std::cout << c.name << ": " << run.elapsed.count() << " ms, peak " << run.peakResidentKiB / 1024 << " MiB" << std::endl;
    }
}

}  // namespace
}  // namespace vantrel
