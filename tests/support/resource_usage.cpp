/*
 * Reads memory figures from /proc/self/status and resets the peak through /proc/self/clear_refs.
 * runMeasured forks and execs the program with its output sent to two temporary files. It then
 * runs a local event loop whose 10 ms timer reaps the child with wait4 and kills it once past the
 * outer limit. The peak resident size comes from the child's resource usage.
 */
#include "tests/support/resource_usage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QTimer>

#include <csignal>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;

namespace {

qint64 statusField(const QByteArray &name) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:    12345 kB" gives 12345; an unreadable file or an absent field
        // gives -1.
        if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// NUL-terminated copies that stay put while the child is made.
struct CStrings {
    explicit CStrings(const QStringList &texts) {
        for (const QString &text : texts) storage.push_back(text.toLocal8Bit());
        // Pointers are taken in a second pass, once storage holds every copy; the final nullptr
        // ends the array as execve requires.
        for (QByteArray &text : storage) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;
};

}  // namespace

qint64 ResidentMemory::currentKiB() {
    return statusField("VmRSS");
}

qint64 ResidentMemory::peakKiB() {
    return statusField("VmHWM");
}

void ResidentMemory::resetPeak() {
    QFile clear(u"/proc/self/clear_refs"_s);
    // Writing 5 asks the kernel to reset the peak resident size; a file that cannot be opened is
    // ignored.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

MeasuredRun runMeasured(const QStringList &command, const QStringList &environment, std::chrono::milliseconds outerLimit) {
    MeasuredRun run;
    QTemporaryFile out, err;
    if (command.isEmpty() || !out.open() || !err.open()) return run;
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    // Split at the first '=': "A=b=c" sets A to "b=c", replacing any inherited value.
    for (const QString &entry : environment) full.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    const CStrings argv(command);
    const CStrings envp(full.toStringList());

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out.handle(), STDOUT_FILENO);
        ::dup2(err.handle(), STDERR_FILENO);
        ::execve(argv.pointers[0], argv.pointers.data(), envp.pointers.data());
        ::_exit(127);
    }
    // A failed fork, like an empty command or a temporary file that cannot open, returns the
    // defaults (not exited, code -1); a failed exec shows instead as exit code 127.
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    // The child's end is the state waited for, with this thread's events served meanwhile;
    // the outer limit only keeps a hung child from holding the test for ever.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Any nonzero result, the child's pid or an error, ends the wait.
        if (::wait4(pid, &status, WNOHANG, &usage) != 0) return loop.quit();
        // The kill is sent only once; polling goes on until the killed child is reaped.
        if (clock.elapsed() > outerLimit.count() && !run.killedAtLimit) {
            ::kill(pid, SIGKILL);
            run.killedAtLimit = true;
        }
    });
    poll.start(10);
    loop.exec();
    run.elapsed = std::chrono::milliseconds(clock.elapsed());
    // On Linux, wait4 reports ru_maxrss in kilobytes.
    run.peakResidentKiB = usage.ru_maxrss;
    // A child that exits on its own after the kill is sent still counts as not exited.
    run.exited = WIFEXITED(status) && !run.killedAtLimit;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The child wrote through duplicates of these descriptors, which share the file offset, so
    // reading must start back at the beginning.
    out.seek(0);
    err.seek(0);
    run.standardOutput = out.readAll();
    run.standardError = err.readAll();
    return run;
}

}  // namespace vantrel::test
