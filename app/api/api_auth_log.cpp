#include "app/api/corlix_api.h"
#include "app/core/client_log.h"

namespace vantrel {

using namespace Qt::StringLiterals;

// Same file and time stamp as the client log, without its "UI " tag.
QCoro::Task<> CorlixApi::_authLog(QString message) {
    try {
        appendStampedLogLine(kCorlixClientLogPath, message);
    } catch (...) {}
    co_return;
}

}  // namespace vantrel
