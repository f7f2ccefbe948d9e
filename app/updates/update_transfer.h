#pragma once
// One installer fetched over HTTP(S), streamed: each piece of the body is written to the file
// and hashed as it arrives, so the installer is never whole in memory and its digest is ready
// when the last byte is on disk. The file is made only once the server has answered 2xx, and
// never through a link or over a file already there.
//
// A transfer is bounded: a body longer than its limit is refused as soon as its length is
// announced or the reading passes it; one that stalls (no byte for kStallTimeout on the
// owner's clock) is ended; the owner may cancel it. Every way a transfer can fail ends in an
// UpdateFailure whose text the page shows as it stands (network failures in the API's own
// words), and the partial file is deleted.

#include "app/shell/screen_clock.h"
#include "app/updates/update_files.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vantrel {

class AsyncEvent;

// A download or start that ended without a running installer: the text the user reads, and
// the technical cause for the log (what() carries both).
class UpdateFailure : public std::runtime_error {
public:
    explicit UpdateFailure(const QString &userText, const QString &cause = {});
    const QString &userText() const { return _userText; }

private:
    QString _userText;
};

// A file of the download that could not be made, written, renamed or deleted.
UpdateFailure updateDiskFailure(const QString &cause);

// What a transfer tells its owner and takes from it.
struct UpdateTransferHooks {
    std::function<void(const QString &status)> status;
    // received ÷ length while the length is known
    std::function<void(double fraction)> progress;
    std::shared_ptr<ScreenClock> clock;  // times the stall watch
    std::shared_ptr<AsyncEvent> cancel;  // set: the transfer ends at once
};

inline constexpr std::chrono::seconds kStallTimeout{30};

// "Скачивание: 1.5 из 3.0 МБ" for bytes received and announced.
QString updateProgressText(qint64 received, qint64 length);

// Fetches `url` into `file` (Windows path text) within `limit`; the upper-case hexadecimal
// SHA-256 of what was written. Throws UpdateFailure.
QCoro::Task<QString> transferInstaller(QUrl url, QString file, InstallerLimit limit, UpdateTransferHooks hooks);

}  // namespace vantrel
