#pragma once
// Fetching, verifying and starting an update installer. `_downloadUpdateFile` refuses a
// manifest for another platform, a missing or non-installer URL and a scheme other than
// http(s); reuses a file already verified under the target name; otherwise streams the body
// into "<target>.download" with a fresh HTTP client, checks the SHA-256 and only then
// renames it to the target. A manifest without a digest is refused after the transfer: an
// installer is never started unverified. Refusals and transfer errors are thrown as
// std::runtime_error carrying the text the screen shows; no partial file is left under the
// target name.

#include "app/api/vantrel_update_manifest.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// What a running download tells its screen. The screen's owner guards each call.
struct UpdateProgressSink {
    std::function<void(const QString &status)> status;
    // received ÷ length while the length is known
    std::function<void(double fraction)> progress;
};

// "Скачивание: 1.5 из 3.0 МБ" for bytes received and announced.
QString updateProgressText(qint64 received, qint64 length);

// The installer file (Windows path text), verified.
QCoro::Task<QString> _downloadUpdateFile(VantrelUpdateManifest manifest, UpdateProgressSink sink);

// Starts the installer through `cmd /c start "" <file>`; the client does not wait for the
// installer, only for the interpreter that starts it. An interpreter that reports a failure
// is thrown as one.
QCoro::Task<> _installDownloadedUpdate(QString file);

}  // namespace vantrel
