/*
 * Implements `vantrelctl report`: gathers the machine's facts, builds and says the support code,
 * and, with --send, sends it through the API along with a summary. The kept session is optional
 * without --send, in which case the e-mail passed to the probe is empty. The code is said before
 * any sending, so it appears even when sending fails.
 */
#include "runner/ctl/report_command.h"

#include "app/api/corlix_api.h"
#include "app/diagnostics/diagnostics_page_state.h"
#include "app/diagnostics/diagnostics_probe.h"
#include "app/state/session_store.h"

#include <optional>

namespace vantrel::ctl {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<int> sendReport(Output &out, QString accessToken, std::optional<QString> deviceUid, QString code, QString summary) {
    const CorlixApi api;
    const ApiResult<Json> result = co_await api.sendSupportReport(accessToken, deviceUid, code, summary);
    // The failure still carries the code, with sent false, so a script can hand the code on by
    // other means.
    if (!result.ok) {
        // The screen's failed message followed by the API's error text, or by nothing when the API
        // gave none.
        const QString message = DiagnosticsPageState::kFailedMessage + u' ' + result.error.value_or(QString());
        co_return out.fail(Exit::Failed, message, {{u"code"_s, code}, {u"sent"_s, false}});
    }
    out.say(DiagnosticsPageState::kSentMessage);
    co_return out.done({{u"code"_s, code}, {u"sent"_s, true}});
}

}  // namespace

QCoro::Task<int> supportReport(CtlArguments arguments, Output &out) {
    const bool send = arguments.flag(u"--send"_s);
    SessionStore sessions;
    const std::optional<Session> session = co_await sessions.read();
    // Checked before the probe runs, so --send without a session gathers nothing and exits 3.
    if (send && !session) co_return out.fail(Exit::NotSignedIn, kNotSignedInMessage);
    // Chosen before the wait: GCC 12 destroys a conditional's temporary twice inside co_await.
    const QString email = session ? session->email : QString();
    const SupportReportFacts facts = co_await DiagnosticsProbe::gather(email);
    // One clock reading serves both the code and the summary.
    const auto now = ReportClock::now();
    const QString code = vantrelSupportReportCode(facts, now);
    // With --json this line ends up in the object's "messages" rather than on standard output.
    out.say(code);
    if (!send) co_return out.done({{u"code"_s, code}, {u"sent"_s, false}});
    // A new process knows nothing of the base that issued the session until told.
    CorlixApi::rememberSession(*session);
    // Built only when sending; it uses the runtime status from the same facts as the code.
    const QString summary = vantrelSupportSummary(facts.runtimeStatus, now);
    const int exitCode = co_await sendReport(out, session->accessToken, facts.deviceUid, code, summary);
    co_return exitCode;
}

}  // namespace vantrel::ctl
