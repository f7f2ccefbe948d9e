/*
 * Prints reports of uncaught errors to standard output. Each report is a line tagged with its
 * source, the numbered stack frames, then a flush. The UI hook prints every engine warning as a
 * report. The engine hook is only a process-wide flag that decides whether
 * handleUncaughtEngineError prints and claims an error.
 */
#include "app/core/error_hooks.h"

#include "app/foundation/stack_trace.h"

#include <QQmlEngine>
#include <QQmlError>

#include <cstdio>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Process-wide and never reset in this file once set.
bool engineHookInstalled = false;

const char *sourceName(ErrorSource source) {
    switch (source) {
    case ErrorSource::GuardedScope:
        return "guarded-scope";
    case ErrorSource::UiBuild:
        return "ui-build";
    case ErrorSource::EngineDispatcher:
        return "engine-dispatcher";
    }
    // Reached only for a value outside the three enumerators.
    return "unknown";
}

void printStackTrace() {
    const QStringList frames = stackTraceFrames(1);
    // Frames are numbered from 1, as "    #1 frame".
    for (qsizetype i = 0; i < frames.size(); ++i) std::printf("    #%lld %s\n", static_cast<long long>(i + 1), qPrintable(frames[i]));
}

}  // namespace

QString errorReportLine(ErrorSource source, const QString &text) {
    return u"[%1] uncaught error: %2"_s.arg(QLatin1String(sourceName(source)), text);
}

void printErrorReport(ErrorSource source, const QString &text) {
    std::printf("%s\n", errorReportLine(source, text).toUtf8().constData());
    printStackTrace();
    // Flushed so the report is written even if the process ends soon after.
    std::fflush(stdout);
}

void installUiErrorHook(QQmlEngine &engine) {
    engine.setOutputWarningsToStandardError(true);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) printErrorReport(ErrorSource::UiBuild, warning.toString());
    });
}

void installEngineErrorHook() {
    engineHookInstalled = true;
}

bool handleUncaughtEngineError(const QString &text) {
    // Before installation the error is left to the caller, who gets false.
    if (!engineHookInstalled) return false;
    printErrorReport(ErrorSource::EngineDispatcher, text);
    return true;
}

}  // namespace vantrel
