/*
 * Creates a uniquely named namespace with ip netns and starts an anchor process in it that also
 * owns a fresh mount namespace with a tmpfs on /run/wireguard, then waits until that anchor has
 * become sleep. Later commands reach the namespace through nsenter on the anchor's pid, joining
 * both its network and its mount namespace. tearDown, run by the destructor or by a failed
 * constructor, ends the processes inside, deletes the namespace and reaps the QProcess objects.
 * Each construction first removes namespaces whose creating test process is gone.
 */
#include "tests/support/network_namespace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <sys/prctl.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

const QString kPrefix = u"vtns-"_s;

// Children die with the test process, even when it is killed outright.
void dieWithParent(QProcess &process) {
    // The modifier runs in the child before exec, so the death signal is tied to this test
    // process.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool processAlive(qint64 pid) {
    // Signal 0 only probes; EPERM means the process exists but belongs to another user, so it
    // counts as alive.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

QList<qint64> pidsIn(const QString &name) {
    QList<qint64> pids;
    // Lines that are not a number, such as an empty last line, are skipped.
    for (const QString &line : runCommand({u"ip"_s, u"netns"_s, u"pids"_s, name}).standardOutput.split(u'\n')) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        if (ok) pids << pid;
    }
    return pids;
}

// Ends the processes inside a namespace this test code created: politely, then for good.
void endProcessesIn(const QString &name) {
    QList<qint64> pids = pidsIn(name);
    for (qint64 pid : pids) ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms for at most 3 s; whatever is still listed then gets SIGKILL.
    while (!pids.isEmpty() && clock.elapsed() < 3000) {
        QThread::msleep(50);
        pids = pidsIn(name);
    }
    for (qint64 pid : pids) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void deleteNamespace(const QString &name) {
    endProcessesIn(name);
    runCommand({u"ip"_s, u"netns"_s, u"del"_s, name});
}

// Namespaces named by a test process that no longer runs.
void sweepLeftovers() {
    // The first number is the pid that uniqueName wrote; only roles of lowercase letters and
    // digits match, so namespaces with other roles are never swept.
    static const QRegularExpression ours(u"^vtns-[a-z0-9]+-(\\d+)-\\d+$"_s);
    for (const QString &line : runCommand({u"ip"_s, u"netns"_s, u"list"_s}).standardOutput.split(u'\n')) {
        const QString name = line.section(u' ', 0, 0).trimmed();
        const auto match = ours.match(name);
        // A namespace of a live process, this one included, is left alone.
        if (match.hasMatch() && !processAlive(match.captured(1).toLongLong())) deleteNamespace(name);
    }
}

QString uniqueName(const QString &role) {
    static int counter = 0;
    // E.g. role "server", pid 4242, third call in this process: "vtns-server-4242-3".
    return kPrefix + role + u'-' + QString::number(QCoreApplication::applicationPid()) + u'-' + QString::number(++counter);
}

QString commandText(const QStringList &command) {
    return command.join(u' ');
}

}  // namespace

CommandOutput runCommand(const QStringList &command, const QByteArray &input, int timeoutMs) {
    CommandOutput output;
    // command must not be empty; the blocking runner's result is copied into the base part of
    // CommandOutput.
    static_cast<BlockingCommandResult &>(output) = runBlockingCommand(command.first(), command.mid(1), input, timeoutMs);
    return output;
}

NetworkNamespace::NetworkNamespace(const QString &role) : _name(uniqueName(role)) {
    sweepLeftovers();
    const CommandOutput added = runCommand({u"ip"_s, u"netns"_s, u"add"_s, _name});
    if (!added.ok()) throw std::runtime_error(("ip netns add " + _name + ": " + added.text()).toStdString());

    auto anchor = std::make_unique<QProcess>();
    dieWithParent(*anchor);
    anchor->setStandardOutputFile(QProcess::nullDevice());
    // unshare gives the shell its own mount namespace with private propagation, so the tmpfs is
    // not seen outside it; the && chain reaches exec sleep only after mkdir and mount succeed.
    anchor->start(u"ip"_s,
                  {u"netns"_s, u"exec"_s, _name, u"unshare"_s, u"--mount"_s, u"--propagation"_s, u"private"_s, u"--"_s, u"sh"_s, u"-c"_s,
                   u"mkdir -p /run/wireguard && mount -t tmpfs -o mode=0755 vantrel-test /run/wireguard && "
                   "exec sleep infinity"_s});
    anchor->waitForStarted();
    _anchorPid = anchor->processId();
    _processes.push_back(std::move(anchor));

    // Ready once the shell has become the sleeping anchor, i.e. the mount is in place.
    QElapsedTimer clock;
    clock.start();
    QFile comm(u"/proc/%1/comm"_s.arg(_anchorPid));
    bool ready = false;
    // Also gives up when the anchor exits, e.g. because the mount failed.
    while (!ready && clock.elapsed() < 5000 && _processes.front()->state() != QProcess::NotRunning) {
        if (comm.open(QIODevice::ReadOnly)) {
            ready = comm.readAll().trimmed() == "sleep";
            comm.close();
        }
        if (!ready) QThread::msleep(20);
    }
    try {
        if (!ready) throw std::runtime_error(("namespace anchor did not start in " + _name).toStdString());
        mustRun({u"ip"_s, u"link"_s, u"set"_s, u"lo"_s, u"up"_s});
    } catch (...) {
        tearDown();
        throw;
    }
}

NetworkNamespace::~NetworkNamespace() {
    tearDown();
}

void NetworkNamespace::tearDown() {
    // Processes inside are ended before the namespace is deleted; each QProcess then gets 3 s to
    // finish before it is killed and waited for.
    deleteNamespace(_name);
    for (auto &process : _processes) {
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(-1);
        }
    }
    _processes.clear();
}

QStringList NetworkNamespace::inside(const QStringList &command) const {
    // Joining the anchor's mount namespace as well gives commands its private /run/wireguard.
    return QStringList{u"nsenter"_s, u"--target"_s, QString::number(_anchorPid), u"--net"_s, u"--mount"_s, u"--"_s} + command;
}

CommandOutput NetworkNamespace::run(const QStringList &command, const QByteArray &input, int timeoutMs) const {
    return runCommand(inside(command), input, timeoutMs);
}

void NetworkNamespace::mustRun(const QStringList &command) const {
    const CommandOutput output = run(command);
    if (!output.ok()) {
        // E.g. "in vtns-a-1-1: ip link set lo up -> 2 " followed by the command's output.
        throw std::runtime_error(
            ("in " + _name + ": " + commandText(command) + " -> " + QString::number(output.exitCode) + " " + output.text()).toStdString());
    }
}

qint64 NetworkNamespace::start(const QStringList &command) {
    auto process = std::make_unique<QProcess>();
    dieWithParent(*process);
    // Output goes nowhere; the pid returned is that of the started command line, whose first
    // program is nsenter.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QStringList full = inside(command);
    process->start(full.first(), full.mid(1));
    if (!process->waitForStarted()) throw std::runtime_error(("cannot start " + commandText(command)).toStdString());
    const qint64 pid = process->processId();
    _processes.push_back(std::move(process));
    return pid;
}

}  // namespace vantrel::test
