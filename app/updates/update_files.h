#pragma once
// Where downloaded installers live and how they are named, checked and cleaned. Paths are
// Windows path text; every file operation goes through the host layer's native path.
//
// The download directory is the system temporary directory + "\VantrelUpdates". An
// installer is stored under the safe file name of its URL; while it downloads it is
// written to the same path + ".download". Cleaning removes installers (".exe", ".apk") and
// partial downloads, never other files, and ends silently on any error.
//
// An installer has a size limit: the length the manifest names, when it names one, and never
// more than kMaximumInstallerBytes.

#include "app/api/vantrel_update_manifest.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vantrel {

inline constexpr char kUpdateFallbackFileName[] = "Vantrel_Update.exe";
inline constexpr char kPartialDownloadSuffix[] = ".download";
// Far beyond any installer of this client.
inline constexpr qint64 kMaximumInstallerBytes = 512LL * 1024 * 1024;

struct InstallerLimit {
    qint64 bytes = kMaximumInstallerBytes;
    QString refusal;  // what the user reads when a download passes it
};

// The manifest's length when it names one within the cap, else the cap.
InstallerLimit installerLimit(const VantrelUpdateManifest &manifest);

// The temporary directory + "\VantrelUpdates"; not created here.
QString _updateDownloadDirectory();

// The last path segment of the URL, percent-decoded and trimmed, with every run of
// characters outside A-Z a-z 0-9 . _ - replaced by one "_"; "Vantrel_Update.exe" when that
// is empty or does not end in ".exe".
QString _safeUpdateFileName(const QUrl &uri);

// Whether the URL's path (the whole text when it does not parse) ends in ".exe", any case.
bool _downloadLooksPlatformSpecific(const QString &url);

// Upper-case hexadecimal SHA-256 of a file; none when it cannot be read.
std::optional<QString> updateFileSha256(const QString &path);

// True only when the file exists within the installer's limit and its SHA-256 equals the
// manifest's (any case); a manifest without a digest never vouches for a file.
bool _downloadedFileMatchesManifest(const QString &file, const VantrelUpdateManifest &manifest);

// Deletes the installers and partial downloads in `directory` (not recursively) other than
// `keepPath` and `tempPath`; with a positive `minAge`, files modified less than that ago
// stay. Never throws.
void _cleanupOldUpdateFiles(const QString &directory, const QString &keepPath = {}, std::chrono::seconds minAge = {},
                            const QString &tempPath = {});

}  // namespace vantrel
