#include "runner/ctl/report_command.h"
#include "runner/ctl/ctl_arguments.h"

#include "app/api/corlix_api.h"
#include "app/diagnostics/diagnostics_page_state.h"
#include "app/diagnostics/diagnostics_probe.h"
#include "app/state/session_store.h"

#include <cstdio>
#include <optional>

namespace vantrel::ctl {

using namespace Qt::StringLiterals;

QCoro::Task<int> supportReport(const QStringList &arguments) {
    const bool send = arguments.contains(u"--send"_s);
    SessionStore sessions;
    const std::optional<Session> session = co_await sessions.read();
    if (send && !session) co_return failed(kNotSignedIn);
    const SupportReportFacts facts = co_await DiagnosticsProbe::gather(session ? session->email : QString());
    const auto now = ReportClock::now();
    const QString code = vantrelSupportReportCode(facts, now);
    std::printf("%s\n", code.toUtf8().constData());
    if (!send) co_return 0;
    // A new process knows nothing of the base that issued the session until told.
    CorlixApi::rememberSession(*session);
    const CorlixApi api;
    const QString summary = vantrelSupportSummary(facts.runtimeStatus, now);
    const ApiResult<Json> result = co_await api.sendSupportReport(session->accessToken, facts.deviceUid, code, summary);
    if (!result.ok) co_return failed(DiagnosticsPageState::kFailedMessage + u' ' + result.error.value_or(QString()));
    std::printf("%s\n", DiagnosticsPageState::kSentMessage.toUtf8().constData());
    co_return 0;
}

}  // namespace vantrel::ctl
