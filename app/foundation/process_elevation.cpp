#include "app/foundation/process_elevation.h"

#include "platform/process_runner.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Built outside the co_await: GCC 12 mishandles brace lists inside one.
ProcessRequest whoamiGroupsRequest() {
    return ProcessRequest::direct(u"whoami"_s, {u"/groups"_s});
}

}  // namespace

QCoro::Task<bool> isWindowsProcessElevated() {
    try {
        const ProcessResult result = co_await ProcessRunner::current().run(whoamiGroupsRequest());
        if (!result.started) co_return false;
        const QString joined = result.standardOutput + u'\n' + result.standardError;
        // The mandatory labels of the high and the system integrity levels.
        co_return joined.contains(u"S-1-16-12288"_s) || joined.contains(u"S-1-16-16384"_s);
    } catch (...) {
        co_return false;
    }
}

}  // namespace vantrel
