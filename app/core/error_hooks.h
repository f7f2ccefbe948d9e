#pragma once
// Where errors nobody else caught end up: one line naming the source and the error on the
// debug output (standard output), then the stack trace. The client log is never written.

#include <QString>

class QQmlEngine;

namespace vantrel {

enum class ErrorSource { GuardedScope, UiBuild, EngineDispatcher };

// The line printed for an error; the stack trace follows it.
QString errorReportLine(ErrorSource source, const QString &text);
void printErrorReport(ErrorSource source, const QString &text);

// Errors raised while building, laying out or painting screens: Qt's own console output
// first, then our line.
void installUiErrorHook(QQmlEngine &engine);

// Errors that escape everything else reach handleUncaughtEngineError (the runner's event
// dispatch calls it). Once the hook is installed they are printed and count as handled.
void installEngineErrorHook();
bool handleUncaughtEngineError(const QString &text);

}  // namespace vantrel
