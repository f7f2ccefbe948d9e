#pragma once
// The call stack at the present moment, for reports of errors nobody expected. C++ keeps
// no trace with an exception, so a catch site records where it caught: the nearest
// equivalent of the trace at the throw.

#include <QStringList>

namespace vantrel {

// Innermost first, without the frames of this function: "function [module]" where the
// symbol is known, else "module+offset". Empty where the platform offers no trace.
QStringList stackTraceFrames(int skippedFrames = 0);

// The frames on one line, for a log line: "frame <- caller <- ...".
QString stackTraceLine(int skippedFrames = 0);

}  // namespace vantrel
