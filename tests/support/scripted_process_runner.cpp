/*
 * Records each request and, while hold is set, waits on it. It then asks the rules in order, and
 * the first rule with uses left that returns a result answers and spends one use. Otherwise the
 * command gets fallback.
 */
#include "tests/support/scripted_process_runner.h"

namespace vantrel::test {

ScriptedProcessRunner &ScriptedProcessRunner::answer(QString prefix, ProcessResult result, int times) {
    auto rule = [prefix = std::move(prefix), result = std::move(result)](const ProcessRequest &request) -> std::optional<ProcessResult> {
        if (!request.commandLine().startsWith(prefix)) return std::nullopt;
        return result;
    };
    _rules.append(Rule{std::move(rule), times});
    return *this;
}

ScriptedProcessRunner &ScriptedProcessRunner::answerWith(std::function<std::optional<ProcessResult>(const ProcessRequest &)> rule) {
    _rules.append(Rule{std::move(rule), -1});
    return *this;
}

QCoro::Task<ProcessResult> ScriptedProcessRunner::run(ProcessRequest request) {
    _requests.append(request);
    // The request is recorded before the wait, so a test sees it while held; the event pointer is
    // copied so changing hold mid-wait keeps this one.
    if (const std::shared_ptr<AsyncEvent> wait = hold) co_await wait->wait();
    for (Rule &rule : _rules) {
        if (rule.remaining == 0) continue;
        if (auto result = rule.answer(request)) {
            if (rule.remaining > 0) --rule.remaining;
            co_return *result;
        }
    }
    co_return fallback;
}

QStringList ScriptedProcessRunner::commandLines() const {
    QStringList lines;
    for (const ProcessRequest &request : _requests) lines << request.commandLine();
    return lines;
}

}  // namespace vantrel::test
