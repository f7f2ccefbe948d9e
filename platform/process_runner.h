#pragma once
// One asynchronous way to run a child process. Every tool the client starts goes through
// ProcessRunner::current(), so tests can swap in a scripted runner and check each command
// line exactly.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vantrel {

struct ProcessRequest {
    QString program;  // tool name ("sc", "powershell.exe") or path text
    QStringList arguments;
    std::optional<QString> standardInput;              // written as UTF-8, then closed
    std::optional<std::chrono::milliseconds> timeout;  // the process is killed past it
    bool throughShell = false;                         // started through the command interpreter
    bool strictUtf8 = false;                           // malformed output is an error instead of being replaced

    // program and arguments joined by blanks, for tests and messages
    QString commandLine() const;

    // The two common shapes: started directly, or through the command interpreter.
    static ProcessRequest direct(QString program, QStringList arguments = {});
    static ProcessRequest viaShell(QString program, QStringList arguments = {});
};

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
    QString errorText;  // why it did not start, or a decoding failure

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0 && errorText.isEmpty(); }

    static ProcessResult exited(int code, QString out = {}, QString err = {});
    static ProcessResult notStarted(QString why);
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessResult> run(ProcessRequest request) = 0;

    static ProcessRunner &current();

    // Makes `runner` the current one until the guard goes away.
    class Override {
    public:
        explicit Override(ProcessRunner &runner);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        ProcessRunner *_previous;
    };
};

// Runs real processes with QProcess; on Linux the Windows tool names go to their stand-ins.
class SystemProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(ProcessRequest request) override;
};

}  // namespace vantrel
