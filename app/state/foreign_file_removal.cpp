/*
 * Holds one process-wide remover, installed at start-up. Removal requests go through it only for
 * files another user owns, and each attempt is logged.
 */
#include "app/state/foreign_file_removal.h"

#include "app/foundation/client_log.h"
#include "platform/windows_files.h"

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

ForeignFileRemover &installedRemover() {
    static ForeignFileRemover remover;
    return remover;
}

}  // namespace

void installForeignFileRemover(ForeignFileRemover remover) {
    installedRemover() = std::move(remover);
}

QCoro::Task<bool> removeForeignFile(QString windowsPath) {
    // A copy: the installed one may be replaced while the request runs.
    const ForeignFileRemover remover = installedRemover();
    if (!remover || windowsFileOwnership(windowsPath) != FileOwnership::OtherUser) co_return false;
    const bool removed = co_await remover(windowsPath);
    co_await appendCorlixClientLog(u"foreign file removal path=%1 removed=%2"_s.arg(windowsPath, logFlag(removed)));
    // Success needs both the remover's answer and the file being absent afterwards. A reported
    // removal of a file that is still present gives false.
    co_return removed &&windowsFileOwnership(windowsPath) == FileOwnership::Absent;
}

}  // namespace vantrel
