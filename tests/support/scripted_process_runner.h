#pragma once
// A process runner for command-exact tests: records every command and answers with
// recorded output, matched by the start of the command line.

#include "app/foundation/async_event.h"
#include "platform/process_runner.h"

#include <QList>

#include <functional>

namespace vantrel::test {

class ScriptedProcessRunner : public ProcessRunner {
public:
    // Commands whose command line starts with `prefix` get `result`, `times` times (-1: always).
    // Rules are tried in the order they were added.
    ScriptedProcessRunner &answer(QString prefix, ProcessResult result, int times = -1);
    // Computes the answer; nullopt hands the command to the next rule.
    ScriptedProcessRunner &answerWith(std::function<std::optional<ProcessResult>(const ProcessRequest &)> rule);

    // What unmatched commands get; exit code 0 with no output unless changed.
    ProcessResult fallback = ProcessResult::exited(0);
    // While set and not fired, every command waits for it: a wait the test ends itself.
    std::shared_ptr<AsyncEvent> hold;

    QCoro::Task<ProcessResult> run(ProcessRequest request) override;

    const QList<ProcessRequest> &requests() const { return _requests; }
    QStringList commandLines() const;
    void clear() { _requests.clear(); }

private:
    struct Rule {
        std::function<std::optional<ProcessResult>(const ProcessRequest &)> answer;
        int remaining;
    };
    QList<Rule> _rules;
    QList<ProcessRequest> _requests;
    Override _override{*this};
};

}  // namespace vantrel::test
