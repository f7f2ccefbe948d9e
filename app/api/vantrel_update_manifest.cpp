/*
 * Reads an update manifest from a JSON object leniently and answers platform questions about it.
 * Missing platform and current version fall back to the build's own constants. Flags accept JSON
 * true or a text word, and the size accepts a positive count as a number or digits.
 * updateAvailable comes from the server's key when present, and otherwise from comparing the
 * latest and current versions.
 */
#include "app/api/vantrel_update_manifest.h"

#include "app/api/corlix_api.h"
#include "platform/product_constants.h"

#include <QHash>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// JSON true, or a text form of "true", "1" or "yes" (any case, blanks around).
bool asBool(const std::optional<Json> &value) {
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    return boolFromWord(jsonText(*value).trimmed().toLower()).value_or(false);
}

// A whole number of bytes above zero, written as a number or as its digits.
std::optional<qint64> asByteCount(const std::optional<Json> &value) {
    if (!value) return std::nullopt;
    bool parsed = false;
    // 1048576 and "1048576" both give 1048576. "0", "-5" and non-digit text give no size.
    const qint64 count = jsonText(*value).trimmed().toLongLong(&parsed, 10);
    if (!parsed || count <= 0) return std::nullopt;
    return count;
}

}  // namespace

VantrelUpdateManifest VantrelUpdateManifest::fromJson(const Json &object) {
    VantrelUpdateManifest manifest;
    manifest.platform = jsonTextOf(object, "platform").value_or(QString::fromLatin1(product::kPlatform));
    manifest.currentVersion = jsonTextOf(object, "currentVersion").value_or(QString::fromLatin1(product::kAppVersion));
    manifest.latestVersion = jsonTextOf(object, "latestVersion").value_or(QString());
    manifest.downloadUrl = jsonTextOf(object, "downloadUrl").value_or(QString());
    manifest.sha256 = jsonTextOf(object, "sha256").value_or(QString());
    manifest.required = asBool(jsonMember(object, "required"));
    if (const auto changelog = jsonMember(object, "changelog"); changelog && changelog->is_array()) {
        for (const Json &entry : *changelog) {
            const QString text = jsonText(entry);
            // Empty changelog entries are dropped.
            if (!text.isEmpty()) manifest.changelog << text;
        }
    }
    manifest.size = asByteCount(jsonMember(object, "size"));
    const bool hasKey = object.is_object() && object.contains("updateAvailable");
    // With the key absent, latest "2.1.0" against current "2.0.3" gives true. A key of "no" gives
    // false, whatever the versions say.
    manifest.updateAvailable = hasKey ? asBool(jsonMember(object, "updateAvailable")) : manifest.serverHasNewerVersion();
    return manifest;
}

bool VantrelUpdateManifest::serverHasNewerVersion() const {
    const QString latest = latestVersion.trimmed();
    // Compares text only, so any differing non-blank latest counts. Latest "1.9" against current
    // "2.0" gives true. The current version is not trimmed.
    return !latest.isEmpty() && latest != currentVersion;
}

bool vantrelUpdateManifestMatchesCurrentPlatform(const VantrelUpdateManifest &manifest) {
    const QString platform = manifest.platform.trimmed().toLower();
    // A blank platform matches any build. Otherwise the lower-cased value must equal kPlatform
    // exactly.
    return platform.isEmpty() || platform == QString::fromLatin1(product::kPlatform);
}

QString vantrelUpdatePlatformLabel(const QString &platform) {
    static const QHash<QString, QString> labels{{u"windows"_s, u"Windows"_s}, {u"android"_s, u"Android"_s}};
    // Keys are lowercase and the input is not lowered. "windows" gives "Windows", while "Windows"
    // or "linux" are upper-cased to "WINDOWS" and "LINUX".
    return labels.value(platform, platform.toUpper());
}

}  // namespace vantrel
