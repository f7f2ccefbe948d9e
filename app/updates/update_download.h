#pragma once
// Fetching, verifying and starting an update installer. `_downloadUpdateFile` refuses a
// manifest for another platform, a missing or non-installer URL and a scheme other than
// http(s); reuses a file already verified under the target name; otherwise streams the body
// into "<target>.download" (transferInstaller: hashed as it arrives, within the installer's
// size limit, ended after a stall), checks the digest and only then renames the file to the
// target, so the file started is the one whose digest was checked. A manifest without a
// digest is refused after the transfer: an installer is never started unverified. Every
// refusal and failure is an UpdateFailure carrying the text the screen shows, and leaves no
// file behind but a verified installer.

#include "app/api/vantrel_update_manifest.h"
#include "app/updates/update_transfer.h"

#include <QCoroTask>
#include <QString>

namespace vantrel {

// The installer file (Windows path text), verified.
QCoro::Task<QString> _downloadUpdateFile(VantrelUpdateManifest manifest, UpdateTransferHooks hooks);

// Starts the installer through `cmd /c start "" <file>`; the client does not wait for the
// installer, only for the interpreter that starts it. An interpreter that reports a failure
// is thrown as one.
QCoro::Task<> _installDownloadedUpdate(QString file);

}  // namespace vantrel
