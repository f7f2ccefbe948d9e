/*
 * Publishes installers into the state's "updates" map and answers manifest and download lookups
 * from it. publishUpdate copies or writes the installer into the updates directory, then records
 * its name, hash, size and rollout under a lowercased "platform/channel" key. updateManifest reads
 * that entry back for a client, and publishedInstaller maps a requested file name back to the
 * stored file and its pacing. These functions take the state document as a parameter and neither
 * load nor save it themselves.
 */
#include "updates.h"

#include "secrets.h"
#include "state_store.h"

#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>

namespace vantrel::devstack {
namespace {

std::string safeFileName(const std::string &text) {
    // Each run of other characters becomes one underscore, so "Vantrel_Setup_1.2 beta/3.exe"
    // becomes "Vantrel_Setup_1.2_beta_3.exe" and the version can bring no slash into the path.
    static const std::regex unsafe("[^A-Za-z0-9._-]+");
    return std::regex_replace(text, unsafe, "_");
}

std::string lowerTrimmed(const std::string &text) {
    std::string value = trimmed(text);
    for (char &c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}

// A missing key reads as empty, the same as an empty value.
std::string queryValue(const std::map<std::string, std::string> &query, const char *key) {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

void writeStandInInstaller(const std::string &path, const std::string &version) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // It leaves a line where VANTREL_INSTALLER_LOG points, so a test sees that it ran.
    out << "#!/bin/sh\n# Vantrel development installer " << version << "\n"
        << "echo \"Vantrel development installer " << version << "\"\n"
        << "[ -z \"$VANTREL_INSTALLER_LOG\" ] || echo \"installed " << version << "\" >>\"$VANTREL_INSTALLER_LOG\"\n";
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string updatesDirectory(const ServiceContext &context) {
    return context.dataDirectory + "/updates";
}

std::string fileSha256(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) EVP_DigestUpdate(digest.get(), buffer, in.gcount());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(digest.get(), out, &size);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Two lowercase hex digits per byte, high nibble first, so a SHA-256 digest gives 64
    // characters.
    for (unsigned i = 0; i < size; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

bool inRollout(const std::string &clientId, int percent) {
    if (percent >= 100) return true;
    if (percent <= 0 || trimmed(clientId).empty()) return false;
    // The first eight hex characters of the id's hash, read as a number, pick a bucket from 0 to
    // 99; with percent 30, buckets 0 to 29 get the update. The same id always lands in the same
    // bucket, so raising the percentage only adds clients.
    const unsigned long bucket = std::stoul(sha256Hex(trimmed(clientId)).substr(0, 8), nullptr, 16) % 100;
    return static_cast<int>(bucket) < percent;
}

Reply publishUpdate(Json &state, const ServiceContext &context, const PublishRequest &request) {
    const std::string version = trimmed(request.version);
    if (version.empty()) return errorReply(400, "version required");
    // All checks run before any file is written, so a rejected request leaves both the directory
    // and the state untouched.
    if (request.rolloutPercent < 0 || request.rolloutPercent > 100) return errorReply(400, "rollout must be 0..100");
    if (request.pacing && (request.pacing->pieces < 2 || request.pacing->pause.count() < 0))
        return errorReply(400, "pacing needs at least 2 pieces and a pause of 0 ms or more");
    makeDirectories(updatesDirectory(context));
    const std::string fileName = safeFileName("Vantrel_Setup_" + version + ".exe");
    const std::string target = updatesDirectory(context) + "/" + fileName;
    if (request.installerPath.empty()) {
        writeStandInInstaller(target, version);
    } else {
        std::error_code error;
        std::filesystem::copy_file(request.installerPath, target, std::filesystem::copy_options::overwrite_existing, error);
        if (error) return errorReply(400, "cannot copy installer " + request.installerPath + ": " + error.message());
    }
    // Lowercased so it matches updateManifest, which lowercases the query in the same way.
    const std::string key = lowerTrimmed(request.platform) + "/" + lowerTrimmed(request.channel);
    if (!state.contains("updates")) state["updates"] = Json::object();
    // The entry is replaced whole: pacing from an earlier publish of the same key is dropped
    // unless it is given again. The size is read from the stored file even when a hash is
    // announced.
    state["updates"][key] = Json{{"latestVersion", version},
                                 {"fileName", fileName},
                                 {"sha256", request.announcedSha256.value_or(fileSha256(target))},
                                 {"size", std::filesystem::file_size(target)},
                                 {"required", request.required},
                                 {"changelog", request.changelog},
                                 {"rolloutPercent", request.rolloutPercent},
                                 {"publishedAt", isoUtc(context.now())}};
    if (request.pacing)
        state["updates"][key]["pacing"] = Json{{"pieces", request.pacing->pieces}, {"pauseMs", request.pacing->pause.count()}};
    return okReply(Json{{"published", key}, {"update", state["updates"][key]}});
}

void ensureDefaultUpdates(Json &state, const ServiceContext &context, const std::string &clientVersion) {
    for (const char *channel : {"stable", "preview"}) {
        const std::string key = std::string("windows/") + channel;
        // Only missing channels are filled; an entry already there is kept, even if its version is
        // older. If clientVersion is empty, publishUpdate returns 400, which is ignored here, and
        // nothing is stored.
        if (state.contains("updates") && state["updates"].contains(key)) continue;
        PublishRequest request;
        request.channel = channel;
        request.version = clientVersion;
        request.changelog = {"Development build of the reference service."};
        publishUpdate(state, context, request);
    }
}

Reply updateManifest(const Json &state, const ServiceContext &context, const std::map<std::string, std::string> &query) {
    const std::string platform = lowerTrimmed(queryValue(query, "platform"));
    if (platform.empty()) return errorReply(400, "platform required");
    std::string channel = lowerTrimmed(queryValue(query, "channel"));
    if (channel.empty()) channel = "stable";
    const std::string current = queryValue(query, "currentVersion");
    Json manifest = Json{{"platform", platform}, {"channel", channel}};
    // Echoed only when sent: without it the client compares with its own version.
    if (query.count("currentVersion")) manifest["currentVersion"] = current;
    // These fields default to empty so the reply has the same shape when nothing is published for
    // the key.
    manifest["latestVersion"] = "";
    manifest["downloadUrl"] = "";
    manifest["sha256"] = "";
    manifest["required"] = false;
    manifest["updateAvailable"] = false;
    manifest["changelog"] = Json::array();
    const std::string key = platform + "/" + channel;
    if (state.contains("updates") && state["updates"].contains(key)) {
        const Json &update = state["updates"][key];
        const std::string latest = textOf(update, "latestVersion");
        // Any difference counts, not just a higher version: an older latestVersion is offered too,
        // and a client that sent no currentVersion is compared against the empty string.
        const bool newer = !trimmed(latest).empty() && latest != current;
        manifest["latestVersion"] = latest;
        manifest["downloadUrl"] = context.publicBaseUrl + "/downloads/" + textOf(update, "fileName");
        manifest["sha256"] = update["sha256"];
        // The installer's length: the client refuses a longer download.
        if (update.contains("size")) manifest["size"] = update["size"];
        manifest["required"] = update.value("required", false);
        // An entry without rolloutPercent is offered to every client.
        manifest["updateAvailable"] = newer && inRollout(queryValue(query, "clientId"), update.value("rolloutPercent", 100));
        manifest["changelog"] = update.value("changelog", Json::array());
        manifest["publishedAt"] = update.value("publishedAt", "");
    }
    return okReply(Json{{"manifest", manifest}});
}

std::optional<PublishedInstaller> publishedInstaller(const Json &state, const ServiceContext &context, const std::string &fileName) {
    if (!state.contains("updates")) return std::nullopt;
    for (const auto &[key, update] : state["updates"].items()) {
        // Only names recorded in the state resolve to a path, and the path is built inside the
        // updates directory.
        if (textOf(update, "fileName") != fileName) continue;
        PublishedInstaller installer{updatesDirectory(context) + "/" + fileName, std::nullopt};
        if (const auto pacing = update.find("pacing"); pacing != update.end() && pacing->is_object()) {
            // Missing pacing fields default to a single piece with no pause.
            installer.pacing = BodyPacing{pacing->value("pieces", 1), std::chrono::milliseconds(pacing->value("pauseMs", 0))};
        }
        return installer;
    }
    return std::nullopt;
}

}  // namespace vantrel::devstack
