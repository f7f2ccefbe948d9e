#include "tests/integration/service/service_fixture.h"

#include "platform/windows_path.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

constexpr char kTaskScript[] = R"sh(#!/bin/sh
here=$(dirname "$0")
echo $$ > "$here/pid"
echo "$*" >> "$here/calls"
if [ -f "$here/delay" ]; then sleep "$(cat "$here/delay")"; fi
code=$(cat "$here/exit_code" 2>/dev/null)
exit "${code:-0}"
)sh";

sockaddr_in servicePort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(48737);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

TestTaskScript::TestTaskScript() {
    QFile script(path());
    script.open(QIODevice::WriteOnly);
    script.write(kTaskScript);
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TestTaskScript::~TestTaskScript() {
    // A script left running past its test (a stop during a task) goes with its group.
    QFile pid(_dir.filePath(u"pid"_s));
    if (pid.open(QIODevice::ReadOnly)) {
        const int id = pid.readAll().trimmed().toInt();
        if (id > 1) ::kill(-id, SIGKILL);
    }
}

QString TestTaskScript::path() const {
    return _dir.filePath(u"task.sh"_s);
}

void TestTaskScript::writeValue(const QString &name, const QByteArray &value) const {
    QFile file(_dir.filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(value);
}

void TestTaskScript::setExitCode(int code) const {
    writeValue(u"exit_code"_s, QByteArray::number(code));
}

void TestTaskScript::setDelaySeconds(double seconds) const {
    writeValue(u"delay"_s, QByteArray::number(seconds));
}

QStringList TestTaskScript::calls() const {
    QFile file(_dir.filePath(u"calls"_s));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

ServiceUnderTest::ServiceUnderTest(const QStringList &arguments) {
    // Only lines of this run count; an earlier service on the same drive wrote the same ones.
    const qsizetype logStart = serviceLog().size();
    _process.setProcessChannelMode(QProcess::ForwardedChannels);
    _process.start(binary(), arguments);
    if (!_process.waitForStarted(5000)) return;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && running()) {
        const QString log = serviceLog().mid(logStart);
        if (log.contains(u"service listening on 127.0.0.1:48737"_s)) {
            _started = true;
            return;
        }
        if (log.contains(u"bind failed"_s)) return;
        QThread::msleep(10);
    }
}

ServiceUnderTest::~ServiceUnderTest() {
    if (running()) stop();
}

int ServiceUnderTest::stop(int timeoutMs) {
    _process.terminate();
    if (!_process.waitForFinished(timeoutMs)) {
        _process.kill();
        _process.waitForFinished(2000);
        return -1;
    }
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

QString ServiceUnderTest::binary() {
    return QString::fromUtf8(VANTREL_SERVICE_BINARY);
}

PortBlocker::PortBlocker() : _fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int reuse = 1;  // connections of earlier tests may linger in TIME_WAIT on the port
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const sockaddr_in address = servicePort();
    _bound = ::bind(_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(_fd, 1) == 0;
}

PortBlocker::~PortBlocker() {
    ::close(_fd);
}

QString serviceLog() {
    QFile file(nativePath(kServiceLogPath));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitForServiceLog(const QString &text, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!serviceLog().contains(text)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

LocalConnection::LocalConnection() : _fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in address = servicePort();
    _connected = ::connect(_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

LocalConnection::~LocalConnection() {
    ::close(_fd);
}

void LocalConnection::send(const QByteArray &bytes) const {
    ::send(_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

void LocalConnection::shutdownSending() const {
    ::shutdown(_fd, SHUT_WR);
}

QByteArray LocalConnection::readAll(int timeoutMs) const {
    QByteArray received;
    if (!_connected) return received;
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(_fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, n);
    return received;
}

bool LocalConnection::waiting() const {
    char byte;
    return _connected && ::recv(_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

QByteArray exchange(const QByteArray &request, int timeoutMs) {
    const LocalConnection connection;
    if (!request.isEmpty()) connection.send(request);
    return connection.readAll(timeoutMs);
}

QByteArray replyOf(int status, const char *reason, const QByteArray &body) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace vantrel::test
