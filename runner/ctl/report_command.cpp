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

namespace {

QCoro::Task<int> sendReport(QString accessToken, std::optional<QString> deviceUid, QString code, QString summary) {
    const CorlixApi api;
    const ApiResult<Json> result = co_await api.sendSupportReport(accessToken, deviceUid, code, summary);
    int exitCode = 0;
    if (result.ok) {
        std::printf("%s\n", DiagnosticsPageState::kSentMessage.toUtf8().constData());
    } else {
        exitCode = failed(DiagnosticsPageState::kFailedMessage + u' ' + result.error.value_or(QString()));
    }
    co_return exitCode;
}

}  // namespace

QCoro::Task<int> supportReport(const QStringList &arguments) {
    const bool send = arguments.contains(u"--send"_s);
    SessionStore sessions;
    const std::optional<Session> session = co_await sessions.read();
    if (send && !session) co_return failed(kNotSignedIn);
    // Chosen before the wait: GCC 12 destroys a conditional's temporary twice inside co_await.
    const QString email = session ? session->email : QString();
    const SupportReportFacts facts = co_await DiagnosticsProbe::gather(email);
    const auto now = ReportClock::now();
    const QString code = vantrelSupportReportCode(facts, now);
    std::printf("%s\n", code.toUtf8().constData());
    if (!send) co_return 0;
    // A new process knows nothing of the base that issued the session until told.
    CorlixApi::rememberSession(*session);
    const QString summary = vantrelSupportSummary(facts.runtimeStatus, now);
    const int exitCode = co_await sendReport(session->accessToken, facts.deviceUid, code, summary);
    co_return exitCode;
}

}  // namespace vantrel::ctl
