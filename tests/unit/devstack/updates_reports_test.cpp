// Update manifests with their installer and rollout, route events and support reports.

#include "devstack_fixture.h"
#include "reports.h"
#include "updates.h"

#include <zlib.h>

#include <fstream>

using namespace vantrel::devstack;
using namespace vantrel::devstack::test;

namespace {

// The version the fixture's client helpers report as running.
const std::string kVersion = "0.2.39-windows-clean-server-ui";

// Compresses into gzip format: windowBits 16 + 15 asks zlib for a gzip wrapper around a 32 KiB
// window. The output buffer is sized from deflateBound plus spare room so one Z_FINISH call
// finishes, and total_out then trims it.
std::string gzipped(const std::string &text) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Uses the URL-safe alphabet but keeps '=' padding. Each 3 bytes become 4 characters; a 2-byte
// tail gives 3 characters and "=", a 1-byte tail 2 characters and "==". E.g. "ab" is 0x616200,
// split into 6-bit groups 24, 22, 8, giving "YWI=".
std::string base64Url(const std::string &data) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                           static_cast<unsigned char>(data[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
    }
    if (i < data.size()) {
        unsigned n = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) n |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The report code the service decodes: the prefix "VNTL1." then base64url of the gzipped JSON.
std::string reportCode(const Json &report) {
    return "VNTL1." + base64Url(gzipped(report.dump()));
}

class UpdatesTest : public DevstackTest {
protected:
    // Runs publishUpdate inside a transaction and asserts success, so a publishing failure shows
    // up at the publish step rather than later in the manifest checks.
    void publish(PublishRequest request) {
        store.transact([&](Json &s) { ASSERT_TRUE(publishUpdate(s, context, request).ok()); });
    }
    // Returns only the "manifest" field of the reply.
    Json manifest(const std::string &query) { return call("GET", "/api/v1/updates/manifest?" + query).body["manifest"]; }
};

TEST_F(UpdatesTest, ManifestOffersANewerBuildWithItsDigest) {
    const auto installer = directory / "setup-source.exe";
    std::ofstream(installer) << "abc";
    PublishRequest request;
    request.version = "0.2.40-windows-clean-server-ui";
    request.installerPath = installer.string();
    request.required = true;
    request.changelog = {"Faster connect."};
    publish(request);

    const Json offered = manifest("platform=windows&channel=stable&currentVersion=" + kVersion + "&clientId=dev_1");
    EXPECT_EQ(offered["updateAvailable"], true);
    EXPECT_EQ(offered["required"], true);
    EXPECT_EQ(textOf(offered, "latestVersion"), "0.2.40-windows-clean-server-ui");
    // A fixed digest of the three-byte installer written above, and its size is that byte count.
    EXPECT_EQ(textOf(offered, "sha256"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(offered["size"], 3) << "the installer's length";
    // The URL joins context.publicBaseUrl, "/downloads/" and Vantrel_Setup_<version>.exe.
    EXPECT_EQ(textOf(offered, "downloadUrl"), "https://10.77.0.1:8443/downloads/Vantrel_Setup_0.2.40-windows-clean-server-ui.exe");

    const Reply download = call("GET", "/downloads/Vantrel_Setup_0.2.40-windows-clean-server-ui.exe");
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(*download.rawBody, "abc");
    // Only published installers are served: the state file, a parent path, other files and hidden
    // names all get 404.
    for (const char *name : {"state.json", "..", "mailbox.txt", ".hidden.exe"})
        EXPECT_EQ(call("GET", std::string("/downloads/") + name).status, 404) << name;

    const Json current = manifest("platform=windows&channel=stable&currentVersion=0.2.40-windows-clean-server-ui");
    EXPECT_EQ(current["updateAvailable"], false);
    EXPECT_EQ(textOf(current, "currentVersion"), "0.2.40-windows-clean-server-ui");
    // currentVersion is echoed only when the query carries it.
    EXPECT_FALSE(manifest("platform=windows&channel=stable").contains("currentVersion"));
}

// ensureDefaultUpdates writes a real installer under updates/ for the running version; the
// manifest digest must match that file. Stable offers nothing to that same version, while the
// preview channel offers an update to a client reporting "x".
TEST_F(UpdatesTest, DefaultPublishesTheRunningVersionWithARealInstaller) {
    store.transact([&](Json &s) { ensureDefaultUpdates(s, context, kVersion); });
    const Json stable = manifest("platform=windows&channel=stable&currentVersion=" + kVersion);
    EXPECT_EQ(stable["updateAvailable"], false);
    const auto path = directory / "updates" / ("Vantrel_Setup_" + kVersion + ".exe");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(textOf(stable, "sha256"), fileSha256(path.string()));
    EXPECT_EQ(manifest("platform=windows&channel=preview&currentVersion=x")["updateAvailable"], true);
}

// An announced digest replaces the file's own in the manifest, and an empty announced string gives
// an empty digest; in both cases the download still works.
TEST_F(UpdatesTest, AnAnnouncedDigestReplacesTheFilesOwn) {
    struct Case {
        const char *name;
        std::optional<std::string> announced;
        std::string manifestDigest;
    };
    const std::string wrong(64, 'a');
    const Case cases[] = {
        {"a wrong digest", wrong, wrong},
        {"no digest", std::string(), ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        PublishRequest request;
        request.version = "0.2.41";
        request.announcedSha256 = row.announced;
        publish(request);
        const Json offered = manifest("platform=windows&channel=stable&currentVersion=" + kVersion);
        EXPECT_EQ(textOf(offered, "sha256"), row.manifestDigest);
        EXPECT_EQ(call("GET", "/downloads/Vantrel_Setup_0.2.41.exe").status, 200) << "the file itself is served as ever";
    }
}

// The pacing set at publish time comes back on the download's Reply. The same request object is
// reused, so each publish changes only version and pacing.
TEST_F(UpdatesTest, APacedUpdateIsServedInPiecesAndOthersAtOnce) {
    PublishRequest request;
    request.version = "0.2.40";
    request.pacing = BodyPacing{4, std::chrono::milliseconds(300)};
    publish(request);
    const Reply paced = call("GET", "/downloads/Vantrel_Setup_0.2.40.exe");
    ASSERT_EQ(paced.status, 200);
    ASSERT_TRUE(paced.pacing.has_value());
    EXPECT_EQ(paced.pacing->pieces, 4);
    EXPECT_EQ(paced.pacing->pause, std::chrono::milliseconds(300));

    request.version = "0.2.41";
    request.pacing.reset();
    publish(request);
    EXPECT_FALSE(call("GET", "/downloads/Vantrel_Setup_0.2.41.exe").pacing.has_value());

    // A single piece or a negative pause is refused with 400.
    for (const BodyPacing refused : {BodyPacing{1, std::chrono::milliseconds(300)}, BodyPacing{4, std::chrono::milliseconds(-1)}}) {
        request.pacing = refused;
        store.transact([&](Json &s) { EXPECT_EQ(publishUpdate(s, context, request).status, 400); });
    }
}

// With 50 percent rollout, inRollout decides per client id, and each manifest must agree with it;
// the 60 to 140 range out of 200 only checks the split is roughly even.
TEST_F(UpdatesTest, RolloutHoldsBackPartOfTheDevices) {
    PublishRequest request;
    request.version = "0.2.40";
    request.rolloutPercent = 50;
    publish(request);
    int offered = 0;
    for (int i = 0; i < 200; ++i) {
        const Json m = manifest("platform=windows&channel=stable&currentVersion=" + kVersion + "&clientId=dev_" + std::to_string(i));
        offered += m["updateAvailable"].get<bool>();
        EXPECT_EQ(m["updateAvailable"], inRollout("dev_" + std::to_string(i), 50));
    }
    EXPECT_GT(offered, 60);
    EXPECT_LT(offered, 140);
    // A request with no clientId is not offered a staged update.
    EXPECT_EQ(manifest("platform=windows&channel=stable&currentVersion=" + kVersion)["updateAvailable"], false)
        << "no client id, no staged update";
}

// An unknown platform still gets a manifest, with its platform echoed, an empty downloadUrl and no
// update; a request without a platform gets 400.
TEST_F(UpdatesTest, UnknownPlatformHasNothingToOffer) {
    const Json android = manifest("platform=android&channel=stable&currentVersion=1");
    EXPECT_EQ(textOf(android, "platform"), "android");
    EXPECT_EQ(textOf(android, "downloadUrl"), "");
    EXPECT_EQ(android["updateAvailable"], false);
    EXPECT_EQ(call("GET", "/api/v1/updates/manifest?channel=stable").status, 400);
}

class ReportsTest : public DevstackTest {
protected:
    // Every test here needs a signed-in account; the token goes with each report and event.
    void SetUp() override { token = signUp("ann@example.com"); }
    // Reads a file of one JSON object per line; a missing file yields an empty vector, since the
    // stream fails and the loop never runs.
    std::vector<Json> lines(const std::string &path) {
        std::vector<Json> items;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) items.push_back(Json::parse(line));
        return items;
    }
    std::string token;
};

TEST_F(ReportsTest, SupportReportIsDecodedAndKept) {
    const Json report{{"schema", 1}, {"product", "Vantrel"}, {"email", "ann@example.com"}, {"service", "running"}};
    // Both entries are the same code, so the same report is sent twice and appended twice.
    for (const Json &code : {Json(reportCode(report)), Json(reportCode(report) + "")}) {
        const Reply reply =
            call("POST", "/api/v1/support/reports", {{"report", code}, {"summary", "service=running"}, {"appVersion", kVersion}}, token);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        EXPECT_EQ(reply.body["ok"], true);
    }
    const auto stored = lines(supportReportsPath(context));
    ASSERT_EQ(stored.size(), 2u);
    // Entries keep the decoded report object, plus the e-mail of the token's account and the
    // summary.
    EXPECT_EQ(stored[0]["report"], report);
    EXPECT_EQ(textOf(stored[0], "email"), "ann@example.com");
    EXPECT_EQ(textOf(stored[0], "summary"), "service=running");
}

TEST_F(ReportsTest, MalformedReportCodesAreRefused) {
    const std::string good = reportCode(Json{{"schema", 1}});
    // 2 << 20 is 2,097,152 spaces, which compress small but inflate beyond the size limit.
    const std::string cases[] = {
        "",
        good.substr(6),  // no prefix
        "VNTL1.***",     // not base64url
        "VNTL1." + base64Url("plain text, not gzip"),
        "VNTL1." + base64Url(gzipped("[1,2,3]")),                         // not a report object
        "VNTL1." + base64Url(gzipped(std::string(2 << 20, ' ') + "{}")),  // inflates past the limit
    };
    for (const auto &code : cases) {
        const Reply reply = call("POST", "/api/v1/support/reports", {{"report", code}, {"summary", "x"}}, token);
        EXPECT_EQ(reply.status, 400) << code.substr(0, 40);
    }
    // None of the refused codes left an entry behind.
    EXPECT_TRUE(lines(supportReportsPath(context)).empty());
}

TEST_F(ReportsTest, RouteEventsAreKeptAsSent) {
    const Json event{{"deviceUid", "dev_1"},
                     {"serverId", "auto"},
                     {"protocol", "wireguard_udp"},
                     {"transport", "udp"},
                     {"stage", "post_connect_probe"},
                     {"ok", false},
                     {"appVersion", kVersion},
                     {"latencyMs", 812},
                     {"errorCode", "youtube_http_403"},
                     {"details", {{"attempt", 1}, {"statusCode", 403}}}};
    const Reply reply = call("POST", "/api/v1/client/route-events", event, token);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["ok"], true);
    const auto stored = lines(routeEventsPath(context));
    ASSERT_EQ(stored.size(), 1u);
    // Every field the client sent is stored unchanged, and the e-mail of the token's account is
    // added.
    for (const auto &[key, value] : event.items()) EXPECT_EQ(stored[0][key], value) << key;
    EXPECT_EQ(textOf(stored[0], "email"), "ann@example.com");

    // Removing any of deviceUid, stage or ok gets 400.
    for (const char *missing : {"deviceUid", "stage", "ok"}) {
        Json broken = event;
        broken.erase(missing);
        EXPECT_EQ(call("POST", "/api/v1/client/route-events", broken, token).status, 400) << missing;
    }
}

}  // namespace
