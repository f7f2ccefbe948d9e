/*
 * Keeps one corlix per user: an exclusive flock on corlix.lock in a private directory picks the
 * first instance, which then listens on corlix.socket beside it. A later instance, told
 * AlreadyRunning by acquire(), calls raiseRunningInstance() to send "raise\n", and the first emits
 * raiseRequested. The lock lasts as long as the open descriptor, which the destructor closes.
 */
#include "runner/linux/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::runner {
namespace {

using namespace Qt::StringLiterals;

// If every connection times out, raising takes 20 × 500 ms plus 19 × 50 ms, about 11 s. The
// retries cover a first instance that holds the lock but is not yet listening.
constexpr int kRaiseTries = 20;
constexpr int kRaiseIntervalMs = 50;
constexpr int kSocketWaitMs = 500;
const QByteArray kRaiseMessage = "raise\n";

// The directory holds the lock and the socket: it must be the user's own and closed to
// others, or another user could take the lock or answer in our place.
bool ensurePrivateDirectory(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // An existing directory is accepted here and judged by the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat does not follow links, so a symlink in place of the directory fails the S_ISDIR test.
    if (::lstat(native.constData(), &info) != 0) return false;
    // Any group or other bit fails: 0700 passes, 0755 does not.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(QString directory) : _directory(std::move(directory)) {
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    _server.close();
    if (_lockFd >= 0) ::close(_lockFd);
}

QString SingleInstance::defaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime + u"/vantrel"_s;
    // Without XDG_RUNTIME_DIR the effective uid names the directory, e.g. /tmp/vantrel-1000 for
    // uid 1000.
    return u"/tmp/vantrel-%1"_s.arg(::geteuid());
}

SingleInstance::Outcome SingleInstance::acquire() {
    if (!ensurePrivateDirectory(_directory)) return Outcome::Failed;
    const QByteArray lockPath = QFile::encodeName(_directory + u"/corlix.lock"_s);
    // O_NOFOLLOW refuses a symlink planted at the lock path.
    _lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (_lockFd < 0) return Outcome::Failed;
    if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means another instance holds the lock; any other flock error is Failed.
        const bool taken = errno == EWOULDBLOCK;
        ::close(_lockFd);
        _lockFd = -1;
        return taken ? Outcome::AlreadyRunning : Outcome::Failed;
    }
    // If listening fails, the lock stays held until destruction.
    return listen() ? Outcome::First : Outcome::Failed;
}

bool SingleInstance::listen() {
    // Whatever socket file is left belongs to an instance that has ended: we hold the lock.
    const QString socketPath = _directory + u"/corlix.socket"_s;
    QLocalServer::removeServer(socketPath);
    return _server.listen(socketPath);
}

bool SingleInstance::raiseRunningInstance() const {
    for (int attempt = 0; attempt < kRaiseTries; ++attempt) {
        if (attempt > 0) QThread::msleep(kRaiseIntervalMs);
        QLocalSocket socket;
        socket.connectToServer(_directory + u"/corlix.socket"_s);
        if (!socket.waitForConnected(kSocketWaitMs)) continue;
        socket.write(kRaiseMessage);
        // Success means only that the message was written, not that the other instance read it.
        if (socket.waitForBytesWritten(kSocketWaitMs)) {
            socket.disconnectFromServer();
            return true;
        }
    }
    return false;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        // Each accepted socket deletes itself once it disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line waits for more data; any full line other than the raise message is
            // ignored, but the connection is still dropped.
            if (!socket->canReadLine()) return;
            if (socket->readLine() == kRaiseMessage) emit raiseRequested();
            socket->disconnectFromServer();
        });
    }
}

}  // namespace vantrel::runner
