#pragma once
// Update manifests per platform and channel, with the installer file served for download
// from the data directory and its SHA-256 computed from the file itself. A staged rollout
// offers the update only to the share of client ids whose hash falls below the percentage.
//
// An update may be published paced: its installer is then sent in pieces with a pause between
// them, so a client's download progress can be watched on any machine.
//
// State: "updates" ("<platform>/<channel>" -> {latestVersion, fileName, sha256, size,
// required, changelog, rolloutPercent, publishedAt[, pacing {pieces, pauseMs}]}); files in
// <data>/updates/.

#include "service_context.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::devstack {

struct PublishRequest {
    std::string platform = "windows";
    std::string channel = "stable";
    std::string version;
    std::string installerPath;  // empty: a small stand-in installer is written
    bool required = false;
    std::vector<std::string> changelog;
    int rolloutPercent = 100;
    // Announced instead of the file's own SHA-256 (a tampered or unsigned release for the
    // client's refusal paths); empty announces none.
    std::optional<std::string> announcedSha256;
    std::optional<BodyPacing> pacing;  // none: the installer is sent at once
};

// A published installer: where it lies and how its body is sent.
struct PublishedInstaller {
    std::string path;
    std::optional<BodyPacing> pacing;
};

std::string updatesDirectory(const ServiceContext &context);
Reply publishUpdate(Json &state, const ServiceContext &context, const PublishRequest &request);
// Publishes the running client version on both channels when nothing is published yet.
void ensureDefaultUpdates(Json &state, const ServiceContext &context, const std::string &clientVersion);

Reply updateManifest(const Json &state, const ServiceContext &context, const std::map<std::string, std::string> &query);
// A published installer, for download; none for any other name.
std::optional<PublishedInstaller> publishedInstaller(const Json &state, const ServiceContext &context, const std::string &fileName);

bool inRollout(const std::string &clientId, int percent);
std::string fileSha256(const std::string &path);

}  // namespace vantrel::devstack
