/*
 * Opens one fresh socket per exchange, writes the whole request at once, and hands every byte that
 * arrives to the response reader. The three waits move the exchange through its steps (request
 * sent, head read, body read), and each runs the shared loop in waitFor: pull what arrived, check
 * the step's condition, otherwise sleep until any socket signal or the deadline. _stop keeps the
 * first reason the exchange ended early, and the socket error keeps the first failure reported.
 * After abort the socket pointer is null, and the next pull treats that as a closed connection.
 */
#include "app/api/api_http_exchange.h"

#include "app/foundation/async_event.h"

#include <utility>

namespace vantrel {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The exchange lives in a shared_ptr so the error handler below can hold a weak reference and do
// nothing once the exchange is gone; the socket has no parent and is released only through abort's
// deleteLater.
std::shared_ptr<HttpExchange> HttpExchange::start(const HttpExchangePlan &plan, const QSslConfiguration &tls) {
    std::shared_ptr<HttpExchange> exchange(new HttpExchange(HttpResponseReader(plan.bodyLimit, plan.stream)));
    auto *socket = new QSslSocket;
    exchange->_socket = socket;
    // TLS depends on the scheme alone: "https" connects encrypted with 443 as the default port,
    // and any other scheme connects plain with 80.
    exchange->_tls = plan.url.scheme() == u"https"_s;
    socket->setProxy(plan.proxy);
    socket->setSslConfiguration(tls);
    // Kept as the connection failed: a later abort must not hide the cause.
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [weak = std::weak_ptr(exchange), socket](auto error) {
        const auto self = weak.lock();
        // Only the first error is recorded, because later errors come from the same broken
        // connection.
        if (!self || self->_socketError != QAbstractSocket::UnknownSocketError) return;
        self->_socketError = error;
        self->_socketErrorText = socket->errorString();
    });
    const quint16 port = static_cast<quint16>(plan.url.port(exchange->_tls ? 443 : 80));
    // With connectHost set, the socket dials the given host and port unencrypted and ignores the
    // URL's host. Otherwise a TLS connection uses the URL's host, and Qt checks the certificate
    // against that name.
    if (!plan.connectHost.isEmpty()) {
        socket->connectToHost(plan.connectHost, plan.connectPort);
    } else if (exchange->_tls) {
        socket->connectToHostEncrypted(plan.url.host(), port);
    } else {
        socket->connectToHost(plan.url.host(), port);
    }
    // Buffered by the socket until the connection (and the TLS handshake) is up.
    socket->write(plan.requestBytes);
    return exchange;
}

HttpExchange::~HttpExchange() {
    abort();
}

void HttpExchange::abort() {
    // Let go of the socket first: its abort resumes a waiting transfer inside its signals,
    // which must find the exchange already closed.
    QSslSocket *socket = std::exchange(_socket, nullptr);
    if (!socket) return;
    socket->abort();
    // Deleted later: the caller may be inside one of its signals.
    socket->deleteLater();
}

// True only when the socket is connected, encrypted if TLS is required, and both its plain and its
// encrypted write buffers are empty.
bool HttpExchange::sent() const {
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState) return false;
    if (_tls && !_socket->isEncrypted()) return false;
    return _socket->bytesToWrite() == 0 && _socket->encryptedBytesToWrite() == 0;
}

// What arrived goes to the reader; a connection that is gone ends the response.
void HttpExchange::pull() {
    if (_socket) _reader.feed(_socket->readAll());
    // A null socket, after abort, counts as gone, just as an unconnected one does.
    const bool gone = !_socket || _socket->state() == QAbstractSocket::UnconnectedState;
    if (!gone) return;
    _reader.finish();
    // A response that finished normally leaves _stop at None even if the server then closed. An
    // unfinished one becomes ConnectionFailed while the socket still exists, or Closed after
    // abort.
    if (_stop == Stop::None && _reader.state() != HttpResponseReader::State::Complete) {
        _stop = _socket ? Stop::ConnectionFailed : Stop::Closed;
    }
}

QCoro::Task<> HttpExchange::waitFor(std::function<bool()> done, milliseconds timeout, Stop onTimeout) {
    const QDeadlineTimer deadline = timeout == kNoTimeLimit ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeout);
    // Pulls once before waiting, so data already buffered or a connection already down ends the
    // wait without sleeping.
    pull();
    while (_stop == Stop::None && !done()) {
        // Forever: no time-out for the event's wait either.
        const milliseconds left(deadline.isForever() ? -1 : deadline.remainingTime());
        // For example, with an 8000 ms timeout and no progress, remainingTime reaches 0 and _stop
        // becomes onTimeout, such as HeadTimeout.
        if (!deadline.isForever() && left.count() <= 0) {
            _stop = onTimeout;
            break;
        }
        const auto progress = AsyncEvent::create();
        QSslSocket *socket = _socket;
        QObject::connect(socket, &QIODevice::readyRead, progress.get(), &AsyncEvent::set);
        QObject::connect(socket, &QIODevice::bytesWritten, progress.get(), &AsyncEvent::set);
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, progress.get(), &AsyncEvent::set);
        QObject::connect(socket, &QSslSocket::encrypted, progress.get(), &AsyncEvent::set);
        QObject::connect(socket, &QAbstractSocket::stateChanged, progress.get(), &AsyncEvent::set);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, progress.get(), &AsyncEvent::set);
        // The deleteLater from abort wakes a pending wait through destroyed.
        QObject::connect(socket, &QObject::destroyed, progress.get(), &AsyncEvent::set);
        co_await progress->wait(left);
        pull();
    }
}

QCoro::Task<> HttpExchange::waitUntilSent(milliseconds timeout) {
    // Also done once the reader has started, since a server may answer before the whole request
    // has left the socket.
    const std::function<bool()> done = [this] { return sent() || _reader.hasStarted(); };
    co_await waitFor(done, timeout, Stop::ConnectTimeout);
}

QCoro::Task<> HttpExchange::waitForHead(milliseconds timeout) {
    const std::function<bool()> done = [this] { return _reader.state() != HttpResponseReader::State::Head; };
    co_await waitFor(done, timeout, Stop::HeadTimeout);
}

// A Failed reader ends the wait with _stop still None, so the caller has to check the reader's
// state as well.
QCoro::Task<> HttpExchange::waitForBody(milliseconds timeout) {
    const std::function<bool()> done = [this] {
        return _reader.state() == HttpResponseReader::State::Complete || _reader.state() == HttpResponseReader::State::Failed;
    };
    co_await waitFor(done, timeout, Stop::BodyTimeout);
}

}  // namespace vantrel
