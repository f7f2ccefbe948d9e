/*
 * Runs one tunnel as a service process and serves its status to local users. spawnTunnelDaemon
 * starts this same binary detached with "/tunnelservice", and isTunnelDaemon recognizes it by that
 * argument. tunnelDaemonMain starts wireguard-go as a child, then loops until a stop signal or the
 * child's exit, answering each client on the status socket with a wg dump whose private key is
 * hidden. On the way out it stops the child, removes the socket, and removes the tunnel's firewall
 * and DNS. readTunnelDump is the client side of that socket.
 */
#include "platform/wintools/tunnel_daemon.h"

#include "platform/host/spawn.h"
#include "platform/wintools/host_command.h"
#include "platform/wintools/tunnel_bringup.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// Each loop turn waits at most this long, so a stop signal or the child's exit is noticed within
// about 200 ms.
constexpr int kPollMs = 200;
// SIGTERM gets 300 checks, 10 ms apart, before SIGKILL follows.
constexpr int kChildStopMs = 3000;
constexpr int kClientTimeoutMs = 5000;

// Written only by the signal handler; volatile sig_atomic_t makes the loop read it again on every
// turn.
volatile std::sig_atomic_t stopRequested = 0;

// In a session of its own, no terminal, no pipes of the caller, default signals.
std::optional<QString> spawnDetached(const QByteArray &program, const std::vector<QByteArray> &arguments, pid_t *pid) {
    std::vector<std::string> argv;
    for (const QByteArray &argument : arguments) argv.push_back(argument.toStdString());
    host::SpawnOptions options;
    options.newSession = true;
    options.quietOutput = true;
    const int error = host::spawnProcess(program.toStdString(), argv, *pid, options);
    if (error != 0) return u"cannot start %1: %2"_s.arg(QString::fromLocal8Bit(program), QString::fromLocal8Bit(::strerror(error)));
    return std::nullopt;
}

// The zeroed address and a copy limit one byte short of sun_path keep the path NUL-terminated.
sockaddr_un socketAddress(const QString &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    return address;
}

// Returns the listening descriptor, or -1; tunnelDaemonMain then runs on without a status socket.
// The unlink clears a socket file left by an earlier run, which would make bind fail.
int listenOn(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = socketAddress(path);
    ::unlink(address.sun_path);
    // umask(0) is held only around bind, so the socket file is created connectable by everyone and
    // the old mask comes back at once.
    const mode_t previous = ::umask(0);  // every local user may ask for the status
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0;
    ::umask(previous);
    if (!bound && fd >= 0) ::close(fd);
    return bound ? fd : -1;
}

// The interface line carries the private key: it never leaves this process.
QByteArray hidePrivateKey(const QString &dump) {
    // In a dump, the first line holds the interface's private key, public key, listen port and
    // fwmark, separated by tabs. Only its first field is replaced; peer lines pass unchanged.
    QStringList lines = dump.split(u'\n');
    if (!lines.isEmpty()) {
        QStringList fields = lines.first().split(u'\t');
        if (!fields.isEmpty()) fields[0] = u"(hidden)"_s;
        lines[0] = fields.join(u'\t');
    }
    return lines.join(u'\n').toUtf8();
}

// Partial sends continue from where they stopped. MSG_NOSIGNAL keeps a client that hung up from
// raising SIGPIPE, and any error just ends the sending.
void sendAll(int fd, const QByteArray &bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
}

// Serves one client per call and runs wg afresh each time. When wg fails, the client gets no bytes
// at all, and wgMain then falls back to the real wg.
void serveOne(int listener, const QString &interfaceName) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const HostCommandResult dump = runHostCommand(u"wg"_s, {u"show"_s, interfaceName, u"dump"_s});
    sendAll(client, dump.ok() ? hidePrivateKey(dump.standardOutput) : QByteArray());
    ::close(client);
}

// Polls with WNOHANG so the wait is bounded. After SIGKILL, the blocking waitpid reaps the child.
void stopChild(pid_t child) {
    ::kill(child, SIGTERM);
    for (int waited = 0; waited < kChildStopMs; waited += 10) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace

QString controlSocketPath(const QString &interfaceName) {
    return u"/var/run/wireguard/%1.sock"_s.arg(interfaceName);
}

QString statusSocketPath(const QString &interfaceName) {
    return u"/var/run/wireguard/%1.status"_s.arg(interfaceName);
}

std::optional<QString> spawnTunnelDaemon(const QString &interfaceName, long *pid) {
    // /proc/self/exe resolves to this binary, which is passed both as the program and as argv[0].
    const QByteArray self = QFile::symLinkTarget(u"/proc/self/exe"_s).toLocal8Bit();
    pid_t child = -1;
    auto failed = spawnDetached(self, {self, "wireguard", "/tunnelservice", interfaceName.toLocal8Bit()}, &child);
    *pid = child;
    return failed;
}

bool isTunnelDaemon(long pid) {
    QFile commandLine(u"/proc/%1/cmdline"_s.arg(pid));
    // Short-circuiting skips the open for a pid of 0 or below. The NUL-separated argv must contain
    // "/tunnelservice", so a reused pid running another program answers false.
    return pid > 0 && commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains("/tunnelservice");
}

int tunnelDaemonMain(const QString &interfaceName) {
    const QString program = findHostProgram(u"wireguard-go"_s);
    if (program.isEmpty()) return 1;
    struct sigaction onStop {};
    // The captureless lambda converts to a plain handler; it only sets the flag, and the loop does
    // the rest.
    onStop.sa_handler = [](int) { stopRequested = 1; };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &onStop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    pid_t child = -1;
    const QByteArray path = program.toLocal8Bit();
    // "-f" keeps wireguard-go in the foreground as this process's child, so waitpid sees when it
    // ends.
    if (spawnDetached(path, {path, "-f", interfaceName.toLocal8Bit()}, &child)) return 1;
    const int listener = listenOn(statusSocketPath(interfaceName));
    // Ends on a stop request, on the child's exit (waitpid returns its pid) or on a waitpid error
    // (-1).
    while (!stopRequested && ::waitpid(child, nullptr, WNOHANG) == 0) {
        pollfd ready{listener, POLLIN, 0};
        if (listener >= 0 && ::poll(&ready, 1, kPollMs) > 0) serveOne(listener, interfaceName);
        if (listener < 0) ::usleep(kPollMs * 1000);
    }
    // A child that ended by itself was already reaped by the loop's waitpid.
    if (stopRequested) stopChild(child);
    if (listener >= 0) ::close(listener);
    ::unlink(statusSocketPath(interfaceName).toLocal8Bit().constData());
    // A service that ends leaves neither its firewall nor its DNS behind, as on Windows.
    removeTunnelFirewallAndDns(interfaceName);
    return 0;
}

std::optional<QByteArray> readTunnelDump(const QString &interfaceName) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = socketAddress(statusSocketPath(interfaceName));
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    QByteArray dump;
    char buffer[4096];
    pollfd ready{fd, POLLIN, 0};
    // Reads until the daemon closes after sending (recv returns 0) or 5 s pass without data. An
    // empty result means the daemon's wg failed.
    while (::poll(&ready, 1, kClientTimeoutMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        dump.append(buffer, n);
    }
    ::close(fd);
    return dump;
}

}  // namespace vantrel::wintools
