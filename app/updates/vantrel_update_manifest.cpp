/*
 * Turns a server JSON object into a VantrelUpdateManifest, filling absent text fields with
 * defaults and deciding whether an update is available.
 */
#include "app/updates/vantrel_update_manifest.h"

#include "app/api/corlix_api.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// When jsonMember gives no value the fallback is used; otherwise the member's jsonText, even if
// that text is empty.
QString textOr(const Json &object, const char *key, const QString &fallback) {
    const auto value = jsonMember(object, key);
    return value ? jsonText(*value) : fallback;
}

// JSON true, or a text form of "true", "1" or "yes" (any case, blanks around).
bool asBool(const std::optional<Json> &value) {
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    const QString text = jsonText(*value).trimmed().toLower();
    return text == u"true"_s || text == u"1"_s || text == u"yes"_s;
}

}  // namespace

VantrelUpdateManifest VantrelUpdateManifest::fromJson(const Json &object) {
    VantrelUpdateManifest manifest;
    manifest.platform = textOr(object, "platform", u"windows"_s);
    manifest.currentVersion = textOr(object, "currentVersion", QString::fromLatin1(kVantrelAppVersion));
    manifest.latestVersion = textOr(object, "latestVersion", QString());
    manifest.downloadUrl = textOr(object, "downloadUrl", QString());
    manifest.sha256 = textOr(object, "sha256", QString());
    manifest.required = asBool(jsonMember(object, "required"));
    // Only an array is read: empty entries are skipped, and any other type leaves the changelog
    // empty.
    if (const auto changelog = jsonMember(object, "changelog"); changelog && changelog->is_array()) {
        for (const Json &entry : *changelog) {
            const QString text = jsonText(entry);
            if (!text.isEmpty()) manifest.changelog << text;
        }
    }
    // An explicit updateAvailable wins, even when false; without the key it is inferred from the
    // versions, which must already be set above.
    const bool hasKey = object.is_object() && object.contains("updateAvailable");
    manifest.updateAvailable = hasKey ? asBool(jsonMember(object, "updateAvailable")) : manifest.serverHasNewerVersion();
    return manifest;
}

// Plain text inequality, with only latest trimmed: latest "1.0" against current "1.9" is also
// true.
bool VantrelUpdateManifest::serverHasNewerVersion() const {
    const QString latest = latestVersion.trimmed();
    return !latest.isEmpty() && latest != currentVersion;
}

}  // namespace vantrel
