// The update manifest as the API sends it: the lenient booleans, the default of
// "updateAvailable", the derived tests and the platform match.

#include "app/api/vantrel_update_manifest.h"
#include "platform/product_constants.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

VantrelUpdateManifest parse(const char *json) {
    return VantrelUpdateManifest::fromJson(Json::parse(json));
}

// Each row pairs a raw updateAvailable value with the two derived tests: hasUpdate needs both a
// latestVersion that differs from the current one and updateAvailable true, while heldByRollout is
// true only when a differing version is named but updateAvailable is false.
TEST(UpdateManifest, ReadsOfferRolloutAndBooleans) {
    struct Case {
        const char *name;
        const char *json;
        bool updateAvailable;
        bool hasUpdate;
        bool heldByRollout;
    };
    // A missing key counts as true; "YES", " 1 ", JSON true and the number 1 read as true, but
    // "no", "on" and null read as false. Any differing version counts as an update, even a lower
    // one.
    const Case cases[] = {
        {"no key, newer version with blanks", R"({"latestVersion": " 0.2.40 "})", true, true, false},
        {"held by rollout", R"({"latestVersion": " 0.2.40 ", "updateAvailable": "no"})", false, false, true},
        {"a lower version still differs", R"({"latestVersion": "0.1.0"})", true, true, false},
        {"same version", R"({"latestVersion": "0.2.39-windows-clean-server-ui"})", false, false, false},
        {"no version", R"({"updateAvailable": true})", true, false, false},
        {"text YES", R"({"latestVersion": "0.2.40", "updateAvailable": "YES"})", true, true, false},
        {"text 1 with blanks", R"({"latestVersion": "0.2.40", "updateAvailable": " 1 "})", true, true, false},
        {"JSON true", R"({"latestVersion": "0.2.40", "updateAvailable": true})", true, true, false},
        {"text on", R"({"latestVersion": "0.2.40", "updateAvailable": "on"})", false, false, true},
        {"null counts as false", R"({"latestVersion": "0.2.40", "updateAvailable": null})", false, false, true},
        {"number 1", R"({"latestVersion": "0.2.40", "updateAvailable": 1})", true, true, false},
    };
    for (const Case &row : cases) {
        // Names the failing row in the output, since all rows share one set of assertions.
        SCOPED_TRACE(row.name);
        const VantrelUpdateManifest manifest = parse(row.json);
        EXPECT_EQ(manifest.updateAvailable, row.updateAvailable);
        EXPECT_EQ(manifest.hasUpdate(), row.hasUpdate);
        EXPECT_EQ(manifest.heldByRollout(), row.heldByRollout);
    }
}

TEST(UpdateManifest, FieldsDefaultsAndChangelog) {
    const VantrelUpdateManifest empty = parse("{}");
    EXPECT_EQ(empty.platform, u"windows"_s);
    EXPECT_EQ(empty.currentVersion, QString::fromLatin1(product::kAppVersion));
    EXPECT_FALSE(empty.canDownload());
    EXPECT_FALSE(empty.required);

    // The values have mixed types: the changelog keeps text entries, turns the number 2 into "2"
    // and drops the empty string and null, while required accepts the text "Yes".
    const VantrelUpdateManifest full = parse(R"({"platform": null, "downloadUrl": "  ", "sha256": "ab", "required": "Yes",
        "changelog": ["one", "", 2, null, "three"], "currentVersion": "0.2.40", "latestVersion": "0.2.40"})");
    EXPECT_EQ(full.platform, u"windows"_s) << "null takes the default";
    EXPECT_FALSE(full.canDownload()) << "a blank URL";
    EXPECT_TRUE(full.required);
    EXPECT_EQ(full.changelog, QStringList({u"one"_s, u"2"_s, u"three"_s}));
    EXPECT_FALSE(full.serverHasNewerVersion()) << "compared with the manifest's own current version";
    EXPECT_TRUE(parse(R"({"changelog": "not a list"})").changelog.isEmpty());
}

// The installer's length, when the manifest names a usable one, sets the download's limit.
TEST(UpdateManifest, SizeNamesTheInstallersLimit) {
    // Only a positive whole number gives a size, either as a JSON number or as text with blanks
    // around it; zero, negatives, fractions, words and null all leave it unset.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {R"({})", std::nullopt},
        {R"({"size": 3145728})", 3145728},
        {R"({"size": " 42 "})", 42},
        {R"({"size": 0})", std::nullopt},
        {R"({"size": -5})", std::nullopt},
        {R"({"size": 1.5})", std::nullopt},
        {R"({"size": "big"})", std::nullopt},
        {R"({"size": null})", std::nullopt},
    };
    for (const auto &[json, size] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(parse(json).size, size);
    }
}

TEST(UpdateManifest, PlatformMatchAndLabel) {
    struct Case {
        const char *platform;
        bool matches;
        QString label;
    };
    // Empty text and windows, even with blanks and capitals, match the current platform; the label
    // gives "Windows" and "Android" for those lowercase names, upper-cases other text such as
    // "macos" keeping its blanks, and stays empty for empty text.
    const Case cases[] = {
        {"windows", true, u"Windows"_s},  {" Windows ", true, u" WINDOWS "_s}, {"", true, QString()},
        {"android", false, u"Android"_s}, {"macos", false, u"MACOS"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.platform);
        // A default-built manifest with only its platform set, so these cases test the match and
        // the label without going through JSON parsing.
        VantrelUpdateManifest manifest;
        manifest.platform = QString::fromLatin1(row.platform);
        EXPECT_EQ(vantrelUpdateManifestMatchesCurrentPlatform(manifest), row.matches);
        EXPECT_EQ(vantrelUpdatePlatformLabel(manifest.platform), row.label);
    }
}

}  // namespace
}  // namespace vantrel
