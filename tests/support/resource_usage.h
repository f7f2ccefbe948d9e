#pragma once
// What a test needs to bound the resources a hostile peer can make the client use: this
// process's resident memory as the kernel counts it, with its peak reset on demand, and a
// program run to its end with its peak resident memory, its duration and its output.

#include <QByteArray>
#include <QStringList>

#include <chrono>

namespace vantrel::test {

struct ResidentMemory {
    static qint64 currentKiB();  // VmRSS
    static qint64 peakKiB();     // VmHWM since the last reset
    static void resetPeak();     // the peak starts again from the present
};

struct MeasuredRun {
    bool exited = false;  // ended by itself (not by a signal, not killed at the outer limit)
    int exitCode = -1;
    int signal = 0;  // the signal that ended it, 0 when none
    bool killedAtLimit = false;
    qint64 peakResidentKiB = 0;
    std::chrono::milliseconds elapsed{0};
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs `command` (its program as an absolute path) with `environment` added to this
// process's own (NAME=value) and waits for its end, serving this thread's events meanwhile
// (a server of the test goes on answering); a program still running at `outerLimit` is
// killed.
MeasuredRun runMeasured(const QStringList &command, const QStringList &environment, std::chrono::milliseconds outerLimit);

}  // namespace vantrel::test
