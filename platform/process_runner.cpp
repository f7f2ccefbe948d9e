#include "platform/process_runner.h"

#include "platform/tool_resolution.h"

#include <QCoroProcess>
#include <QProcess>
#include <QStringDecoder>

namespace vantrel {
namespace {

ProcessRunner *overrideRunner = nullptr;

struct Launch {
    QString program;
    QStringList arguments;
};

Launch launchFor(const ProcessRequest &request) {
#ifdef Q_OS_WIN
    if (request.throughShell) {
        return {QStringLiteral("cmd.exe"), QStringList{QStringLiteral("/d"), QStringLiteral("/c"), request.program} + request.arguments};
    }
    return {request.program, request.arguments};
#else
    // The stand-ins are found by name, with or without the interpreter.
    return {resolveProgram(request.program), request.arguments};
#endif
}

std::optional<QString> decode(const QByteArray &bytes, bool strict) {
    if (!strict) return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

QString ProcessRequest::commandLine() const {
    return (QStringList{program} + arguments).join(QLatin1Char(' '));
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
    const Launch launch = launchFor(request);
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!co_await qCoro(process).start()) {
        co_return ProcessResult::notStarted(process.errorString());
    }

    if (request.standardInput) process.write(request.standardInput->toUtf8());
    process.closeWriteChannel();

    ProcessResult result;
    result.started = true;
    const auto limit = request.timeout ? static_cast<int>(request.timeout->count()) : -1;
    if (!co_await qCoro(process).waitForFinished(limit)) {
        result.timedOut = true;
        process.kill();
        co_await qCoro(process).waitForFinished(-1);
    }
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();

    const auto out = decode(process.readAllStandardOutput(), request.strictUtf8);
    const auto err = decode(process.readAllStandardError(), request.strictUtf8);
    if (!out || !err) {
        result.errorText = QStringLiteral("malformed UTF-8 in the output of ") + request.program;
    }
    result.standardOutput = out.value_or(QString());
    result.standardError = err.value_or(QString());
    co_return result;
}

}  // namespace vantrel
