#include "app/foundation/process_elevation.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Built outside the co_await: GCC 12 mishandles brace lists inside one.
ProcessRequest whoamiGroupsRequest() {
    return ProcessRequest::direct(u"whoami"_s, {u"/groups"_s});
}

}  // namespace

QCoro::Task<ProcessResult> runWhoamiGroups() {
    co_return co_await ProcessRunner::current().run(whoamiGroupsRequest());
}

bool namesElevatedIntegrityLevel(const QString &text) {
    // The mandatory labels of the high and the system integrity levels.
    return text.contains(u"S-1-16-12288"_s) || text.contains(u"S-1-16-16384"_s);
}

QCoro::Task<bool> isWindowsProcessElevated() {
    try {
        const ProcessResult result = co_await runWhoamiGroups();
        if (!result.started) co_return false;
        co_return namesElevatedIntegrityLevel(result.standardOutput + u'\n' + result.standardError);
    } catch (...) {
        co_return false;
    }
}

}  // namespace vantrel
