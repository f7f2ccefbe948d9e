#pragma once
// The update manifest the API answers for this platform and channel.

#include "app/foundation/json_values.h"
#include "platform/product_constants.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct VantrelUpdateManifest {
    QString platform = QString::fromLatin1(product::kPlatform);
    QString currentVersion;
    QString latestVersion;
    QString downloadUrl;
    QString sha256;
    bool required = false;
    bool updateAvailable = false;
    QStringList changelog;
    // The installer's length in bytes ("size"), when the manifest names a positive one: a
    // longer download is refused.
    std::optional<qint64> size;

    static VantrelUpdateManifest fromJson(const Json &object);

    bool serverHasNewerVersion() const;
    bool hasUpdate() const { return updateAvailable && serverHasNewerVersion(); }
    bool heldByRollout() const { return serverHasNewerVersion() && !updateAvailable; }
    bool canDownload() const { return !downloadUrl.trimmed().isEmpty(); }
};

// Whether a manifest is meant for this client: its platform is empty or "windows".
bool vantrelUpdateManifestMatchesCurrentPlatform(const VantrelUpdateManifest &manifest);

// How a manifest's platform is named to the user: "Windows", "Android", else in capitals.
QString vantrelUpdatePlatformLabel(const QString &platform);

}  // namespace vantrel
