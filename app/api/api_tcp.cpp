// Plain TCP checks: the preflight logged beside a sign-in, and the reachability tests that
// decide about the development relay.

#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "app/foundation/async_event.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Result of one connection attempt: `remote` is filled only on success, `error` only on failure.
struct TcpOutcome {
    bool connected = false;
    QString remote;  // address:port
    QString error;
};

// Same words as the HTTP attempts use for the same conditions.
QString socketErrorText(const QTcpSocket &socket) {
    // Maps the common socket errors to fixed wording so that authUserMessage's phrase rows
    // ("connection refused", "timed out", ...) recognise them.
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return u"Connection refused"_s;
    case QAbstractSocket::HostNotFoundError:
        return u"Failed host lookup: "_s + socket.errorString();
    case QAbstractSocket::SocketTimeoutError:
        return u"Connection timed out"_s;
    case QAbstractSocket::RemoteHostClosedError:
        return u"Connection reset by peer"_s;
    default:
        break;
    }
    // Any other error whose Qt text mentions "unreachable" is normalised to the wording the
    // message table matches.
    if (socket.errorString().contains(u"unreachable"_s, Qt::CaseInsensitive)) return u"Network is unreachable"_s;
    return socket.errorString();
}

// The socket resumes this coroutine from its own signals, so it is deleted later.
struct DeleteLater {
    // Deleting the socket at once could destroy it while its own signal is still being delivered;
    // deleteLater defers that to the event loop.
    void operator()(QObject *object) const { object->deleteLater(); }
};

QCoro::Task<TcpOutcome> tcpConnect(QString host, quint16 port, std::chrono::milliseconds timeout) {
    // The socket is released by DeleteLater on every exit path, including an exception thrown
    // during the wait.
    const std::unique_ptr<QTcpSocket, DeleteLater> owned(new QTcpSocket);
    QTcpSocket &socket = *owned;
    // The check goes straight to the host, bypassing any system proxy, so it measures direct
    // reachability.
    socket.setProxy(QNetworkProxy::NoProxy);
    // Both success and failure set the same event. The wait returns false only when neither
    // happens within `timeout`.
    const auto settled = AsyncEvent::create();
    QObject::connect(&socket, &QTcpSocket::connected, settled.get(), &AsyncEvent::set);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, settled.get(), &AsyncEvent::set);
    socket.connectToHost(host, port);
    const bool answered = co_await settled->wait(timeout);

    TcpOutcome outcome;
    // An error also counts as answered, so the socket state tells success from failure.
    if (answered && socket.state() == QAbstractSocket::ConnectedState) {
        outcome.connected = true;
        outcome.remote = socket.peerAddress().toString() + u':' + QString::number(socket.peerPort());
    } else {
        // With no answer in time, e.g. timeout 5000ms, the error reads "Connection timed out after
        // 5000 ms".
        outcome.error = answered ? socketErrorText(socket) : u"Connection timed out after %1 ms"_s.arg(timeout.count());
    }
    // The check needs only the handshake, so the connection is dropped at once without a graceful
    // close.
    socket.abort();
    co_return outcome;
}

quint16 portOf(const QUrl &url) {
    return static_cast<quint16>(url.port(url.scheme() == u"https"_s ? 443 : 80));
}

}  // namespace

QCoro::Task<QString> CorlixApi::Transport::_tcpPreflight(QString path) {
    // Probes the base a request would try first, falling back to the primary when the retry order
    // is empty.
    const QStringList ordered = _orderedApiBaseUrlsForRetry();
    const QUrl url = _uFor(ordered.isEmpty() ? _primaryBaseUrl() : ordered.first(), path);
    if (!url.isValid() || url.host().isEmpty()) co_return u"tcp=fail error=invalid uri "_s + url.toString();
    const TcpOutcome outcome = co_await tcpConnect(url.host(), portOf(url), 5000ms);
    co_return outcome.connected ? u"tcp=ok remote="_s + outcome.remote : u"tcp=fail error="_s + outcome.error;
}

QCoro::Task<bool> CorlixApi::Transport::_canReachPrimaryTcp() {
    const QUrl primary(_primaryBaseUrl());
    if (!primary.isValid() || primary.host().isEmpty()) co_return false;
    // A short limit of 1200ms, since a failure here only leads on to the relay path.
    co_return (co_await tcpConnect(primary.host(), portOf(primary), 1200ms)).connected;
}

QCoro::Task<bool> CorlixApi::Transport::_canReachLocalRelay(quint16 port) {
    // Probes the loopback listener that the relay opens on `port`.
    co_return (co_await tcpConnect(u"127.0.0.1"_s, port, 2000ms)).connected;
}

}  // namespace vantrel
