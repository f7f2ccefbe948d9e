/*
 * Turns a full path in the shared data directory into a name relative to that directory, asks the
 * local service to remove the file, and logs the reply.
 */
#include "app/backend/shared_file_removal.h"

#include "app/backend/backend_log.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;

QCoro::Task<bool> removeSharedFileThroughService(QString windowsPath) {
    const QString directory = QString::fromLatin1(product::kDataDirectory) + u'\\';
    // Only paths that begin with the data directory and a backslash qualify, compared without
    // regard to case. Any other path returns false without a request.
    if (!windowsPath.startsWith(directory, Qt::CaseInsensitive)) co_return false;
    const QString name = windowsPath.mid(directory.size());
    const internal::VantrelSystemServiceClient service;
    const internal::VantrelSystemServiceResponse response = co_await service.removeFile(name);
    appendBackendLog(replyLogText(u"native service remove-file name="_s + name, response, ReplyKind::Task));
    co_return response.ok;
}

}  // namespace vantrel
