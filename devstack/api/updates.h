#pragma once
// Update manifests per platform and channel, with the installer file served for download
// from the data directory and its SHA-256 computed from the file itself. A staged rollout
// offers the update only to the share of client ids whose hash falls below the percentage.
//
// State: "updates" ("<platform>/<channel>" -> {latestVersion, fileName, sha256, size,
// required, changelog, rolloutPercent, publishedAt}); files in <data>/updates/.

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
};

std::string updatesDirectory(const ServiceContext &context);
Reply publishUpdate(Json &state, const ServiceContext &context, const PublishRequest &request);
// Publishes the running client version on both channels when nothing is published yet.
void ensureDefaultUpdates(Json &state, const ServiceContext &context, const std::string &clientVersion);

Reply updateManifest(const Json &state, const ServiceContext &context, const std::map<std::string, std::string> &query);
// Path of a published installer, for download; none for any other name.
std::optional<std::string> publishedInstaller(const Json &state, const ServiceContext &context, const std::string &fileName);

bool inRollout(const std::string &clientId, int percent);
std::string fileSha256(const std::string &path);

}  // namespace vantrel::devstack
