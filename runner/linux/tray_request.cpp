/*
 * Maps action names to service paths, builds the raw HTTP/1.1 request text, and drives one
 * self-owned TrayRequest per request through Qt socket signals. A single-shot timer guards each
 * phase: it is armed before connecting, re-armed once connected, once every byte is written and
 * after each batch of reply bytes, and its timeout ends the request as TimedOut. A close after any
 * reply byte counts as Answered, and a close without one or any other socket error counts as
 * Failed. finish acts at most once and schedules deletion.
 */
#include "runner/linux/tray_request.h"

#include "platform/host/local_token.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vantrel::runner {
namespace {

// Names are compared exactly, case included; any other name yields no path.
constexpr std::array<std::pair<const char *, const char *>, 2> kActionPaths{{
    {"VantrelConnect", "/connect"},
    {"VantrelDisconnect", "/disconnect"},
}};

}  // namespace

std::optional<QByteArray> trayActionPath(const QString &actionName) {
    for (const auto &[name, path] : kActionPaths) {
        if (actionName == QLatin1String(name)) return QByteArray(path);
    }
    return std::nullopt;
}

QByteArray trayRequestBytes(const QByteArray &path, const std::optional<std::string> &token, const TrayRequestTarget &target) {
    // Written by hand, so every line must end in CRLF and a blank line must separate the headers
    // from the body.
    QByteArray bytes = "POST " + path + " HTTP/1.1\r\n";
    bytes += "Host: " + target.address.toLatin1() + ':' + QByteArray::number(target.port) + "\r\n";
    bytes += "User-Agent: Vantrel tray/1.0\r\n";
    bytes += "Content-Type: application/json\r\n";
    if (token && host::fitsHeaderLine(*token)) bytes += "X-Vantrel-Local-Token: " + QByteArray::fromStdString(*token) + "\r\n";
    // The length 2 matches the two-byte body "{}"; changing the body means changing this count.
    bytes += "Content-Length: 2\r\n\r\n{}";
    return bytes;
}

TrayRequest *TrayRequest::start(const QString &actionName, const std::optional<std::string> &token, const TrayRequestTarget &target) {
    const auto path = trayActionPath(actionName);
    if (!path) return nullptr;
    return new TrayRequest(trayRequestBytes(*path, token, target), target);
}

TrayRequest::TrayRequest(QByteArray bytes, const TrayRequestTarget &target)
    : _bytes(std::move(bytes)), _unwritten(_bytes.size()), _phaseLimit(target.phaseLimit) {
    _phase.setSingleShot(true);
    _phase.setTimerType(Qt::PreciseTimer);  // a coarse timer may end a phase up to 5 % early
    connect(&_phase, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
    // The service reads a request from a single receive: the whole of it goes in one write.
    connect(&_socket, &QTcpSocket::connected, this, [this] {
        armPhase();
        _socket.write(_bytes);
    });
    connect(&_socket, &QTcpSocket::bytesWritten, this, &TrayRequest::onBytesWritten);
    connect(&_socket, &QTcpSocket::readyRead, this, [this] {
        _answered = true;
        // Reply bytes are read and discarded; each batch restarts the timer, so a slow but steady
        // reply does not time out.
        _socket.readAll();
        armPhase();
    });
    // The service closes the connection after its reply.
    connect(&_socket, &QTcpSocket::disconnected, this, [this] { finish(_answered ? Outcome::Answered : Outcome::Failed); });
    connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // RemoteHostClosedError is skipped because the disconnected handler then decides between
        // Answered and Failed.
        if (error != QAbstractSocket::RemoteHostClosedError) finish(Outcome::Failed);
    });
    // Armed before connectToHost, so the connecting phase is bounded as well.
    armPhase();
    _socket.connectToHost(target.address, target.port);
}

void TrayRequest::armPhase() {
    _phase.start(_phaseLimit);
}

void TrayRequest::onBytesWritten(qint64 count) {
    _unwritten -= count;
    // Zero or below means the whole request has gone out; the phase now waits for the first reply
    // bytes.
    if (_unwritten <= 0) armPhase();
}

void TrayRequest::finish(Outcome outcome) {
    // Several signals can arrive for one request; this flag keeps the outcome and the deletion
    // single.
    if (_finished) return;
    _finished = true;
    _phase.stop();
    _socket.abort();
    emit finished(outcome);
    // deleteLater rather than delete, since finish runs inside a signal of the socket or timer
    // this object owns.
    deleteLater();
}

}  // namespace vantrel::runner
