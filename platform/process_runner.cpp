#include "platform/process_runner.h"

#include "platform/tool_resolution.h"
#include "platform/windows_command_line.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QProcess>
#include <QStringDecoder>

#include <coroutine>
#include <memory>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

ProcessRunner *overrideRunner = nullptr;

// On Windows the command line is built as text (QProcess's own quoting knows nothing of
// cmd); on Linux the stand-ins are found by name, with or without the interpreter. Called
// only for requests the interpreter can carry.
void prepareLaunch(QProcess &process, const ProcessRequest &request) {
#ifdef Q_OS_WIN
    const std::optional<WindowsLaunch> launch = windowsLaunchFor(request);
    process.setProgram(launch->program);
    process.setNativeArguments(launch->argumentText);
#else
    process.setProgram(resolveProgram(request.program));
    process.setArguments(request.arguments);
#endif
}

// QCoro's start() keeps waiting for "started" when the program cannot be run at all; the
// first state change after Starting tells both outcomes apart at once.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

class StartOutcome {
public:
    explicit StartOutcome(QProcess &process) : _process(process) {}

    bool await_ready() const { return _process.state() != QProcess::Starting; }

    void await_suspend(std::coroutine_handle<> waiting) {
        auto *listener = new QObject(&_process);
        QObject::connect(&_process, &QProcess::stateChanged, listener, [this, listener, waiting](QProcess::ProcessState state) {
            if (state == QProcess::Starting) return;
            QObject::disconnect(&_process, nullptr, listener, nullptr);
            listener->deleteLater();
            // Resume once QProcess has finished emitting: the waiting code may destroy it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        });
    }

    bool await_resume() const { return _process.state() == QProcess::Running; }

private:
    QProcess &_process;
};

std::optional<QString> decode(const QByteArray &bytes, bool strict) {
    if (!strict) return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

QString ProcessRequest::commandLine() const {
    return (QStringList{program} + arguments).join(u' ');
}

ProcessRequest ProcessRequest::direct(QString program, QStringList arguments) {
    ProcessRequest request;
    request.program = std::move(program);
    request.arguments = std::move(arguments);
    return request;
}

ProcessRequest ProcessRequest::viaShell(QString program, QStringList arguments) {
    ProcessRequest request = direct(std::move(program), std::move(arguments));
    request.throughShell = true;
    return request;
}

ProcessResult ProcessResult::exited(int code, QString out, QString err) {
    ProcessResult result;
    result.started = true;
    result.exitCode = code;
    result.standardOutput = std::move(out);
    result.standardError = std::move(err);
    return result;
}

ProcessResult ProcessResult::notStarted(QString why) {
    ProcessResult result;
    result.errorText = std::move(why);
    return result;
}

ProcessRunner &ProcessRunner::current() {
    static SystemProcessRunner system;
    return overrideRunner ? *overrideRunner : system;
}

ProcessRunner::Override::Override(ProcessRunner &runner) : _previous(overrideRunner) {
    overrideRunner = &runner;
}

ProcessRunner::Override::~Override() {
    overrideRunner = _previous;
}

QCoro::Task<ProcessResult> SystemProcessRunner::run(ProcessRequest request) {
    // Refused on every system, so a script the interpreter would cut fails in tests too.
    if (const std::optional<QString> refusal = interpreterRefusal(request)) co_return ProcessResult::notStarted(*refusal);
    // Deleted from the event loop: QProcess may still be inside its own signal emission
    // when the awaiting code resumes.
    const std::unique_ptr<QProcess, DeleteLater> owner(new QProcess);
    QProcess &process = *owner;
    prepareLaunch(process, request);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    // Awaited results go into named variables: GCC 12 mis-compiles co_await inside a condition.
    const bool started = co_await StartOutcome(process);
    if (!started) {
        co_return ProcessResult::notStarted(process.errorString());
    }

    if (request.standardInput) process.write(request.standardInput->toUtf8());
    process.closeWriteChannel();

    ProcessResult result;
    result.started = true;
    const auto limit = request.timeout ? static_cast<int>(request.timeout->count()) : -1;
    const bool finished = co_await qCoro(process).waitForFinished(limit);
    if (!finished) {
        result.timedOut = true;
        process.kill();
        co_await qCoro(process).waitForFinished(-1);
    }
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();

    const auto out = decode(process.readAllStandardOutput(), request.strictUtf8);
    const auto err = decode(process.readAllStandardError(), request.strictUtf8);
    if (!out || !err) {
        result.errorText = u"malformed UTF-8 in the output of "_s + request.program;
    }
    result.standardOutput = out.value_or(QString());
    result.standardError = err.value_or(QString());
    co_return result;
}

}  // namespace vantrel
