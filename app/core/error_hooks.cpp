#include "app/core/error_hooks.h"

#include <QQmlEngine>
#include <QQmlError>

#include <cstdio>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace vantrel {
namespace {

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
    return "unknown";
}

void printStackTrace() {
#if defined(__GLIBC__)
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    char **symbols = ::backtrace_symbols(frames, count);
    for (int i = 1; symbols && i < count; ++i) std::printf("    #%d %s\n", i, symbols[i]);
    std::free(symbols);
#endif
}

}  // namespace

QString errorReportLine(ErrorSource source, const QString &text) {
    return QStringLiteral("[%1] uncaught error: %2").arg(QLatin1String(sourceName(source)), text);
}

void printErrorReport(ErrorSource source, const QString &text) {
    std::printf("%s\n", errorReportLine(source, text).toUtf8().constData());
    printStackTrace();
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
    if (!engineHookInstalled) return false;
    printErrorReport(ErrorSource::EngineDispatcher, text);
    return true;
}

}  // namespace vantrel
