#include "app/api/api_transport.h"
#include "app/foundation/client_log.h"

namespace vantrel {

using namespace Qt::StringLiterals;

// Same file and time stamp as the client log, without its "UI " tag.
QCoro::Task<> CorlixApi::Transport::_authLog(QString message) {
    try {
        appendStampedLogLine(kCorlixClientLogPath, message);
    } catch (...) {}
    co_return;
}

}  // namespace vantrel
