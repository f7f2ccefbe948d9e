/*
 * A scripted HTTP/1.1 server. Each accepted connection, wrapped in TLS when an identity is set,
 * buffers bytes until parseRequest sees a full head and Content-Length body. onRequest then takes
 * the first rule with uses left whose prefix matches the path, records the exchange, and carries
 * out the answer at once or after its delay. Held answers park their socket in _held until
 * releaseHeld sends the rest. Stream answers pump a made-up body as the socket drains, and sockets
 * delete themselves on disconnect.
 */
#include "tests/support/scripted_http_server.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;

namespace {

// Any code not listed gets the word "Status", e.g. 418 gives "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status) {
    static const QMap<int, QByteArray> reasons{{200, "OK"},
                                               {204, "No Content"},
                                               {400, "Bad Request"},
                                               {401, "Unauthorized"},
                                               {404, "Not Found"},
                                               {408, "Request Timeout"},
                                               {409, "Conflict"},
                                               {500, "Internal Server Error"},
                                               {503, "Service Unavailable"}};
    return reasons.value(status, "Status");
}

QByteArray pathOf(const QByteArray &target) {
    const qsizetype scheme = target.indexOf("://");
    if (scheme < 0) return target;
    const qsizetype slash = target.indexOf('/', scheme + 3);
    return slash < 0 ? QByteArray("/") : target.mid(slash);
}

// Parses one request once it is complete; nullopt while more bytes are needed.
std::optional<HttpExchange> parseRequest(const QByteArray &buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return std::nullopt;
    // Splitting on '\n' leaves each line's trailing '\r' in place; the trimmed() calls below
    // remove it.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    HttpExchange exchange;
    exchange.method = requestLine.value(0);
    exchange.target = requestLine.value(1);
    exchange.path = pathOf(exchange.target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are lower-cased so hasHeader/header match any case, and a repeated header keeps
        // only its last value.
        if (colon > 0) exchange.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length counts as 0, so a head alone completes a request.
    const qsizetype length = exchange.headers.value("content-length", "0").toLongLong();
    // The body ends at headEnd + 4 (the blank line) + length: a 50-byte head with length 10 needs
    // 64 bytes buffered.
    if (buffer.size() < headEnd + 4 + length) return std::nullopt;
    exchange.body = buffer.mid(headEnd + 4, length);
    return exchange;
}

// What the socket still holds to send, before and after encryption.
qint64 queuedBytes(QTcpSocket *socket) {
    // For TLS the encrypted queue counts too, so already-encrypted bytes still waiting to go out
    // hold back the pump.
    const auto *tls = qobject_cast<QSslSocket *>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

// Writes `total` bytes of body (-1: without end) as the client takes them: at most about a
// MiB waits in the socket, the rest is made when there is room.
void streamBody(QTcpSocket *socket, qint64 total, bool chunked) {
    // Each piece is a prefix of this one 64 KiB block, so no body is ever built in memory.
    static const QByteArray piece(64 * 1024, 'x');
    constexpr qint64 kQueued = 1024 * 1024;
    // The countdown and the done flag are shared by every copy of pump, since the lambda is
    // connected to two signals and called repeatedly.
    auto left = std::make_shared<qint64>(total);
    auto done = std::make_shared<bool>(false);
    const auto pump = [socket, left, done, chunked] {
        if (*done || socket->state() != QAbstractSocket::ConnectedState) return;
        // Writes until the body ends or about 1 MiB is queued, and the next bytes-written signal
        // resumes. With left = -1 only the queue limit stops the loop, so the body never ends.
        while (*left != 0 && queuedBytes(socket) < kQueued) {
            // With total 100000 the pieces are 65536 then 34464, and left reaches exactly 0.
            const qint64 size = *left < 0 ? piece.size() : std::min<qint64>(piece.size(), *left);
            const QByteArray data = piece.left(size);
            // Chunked framing is hex size, CRLF, data, CRLF; a full piece is prefixed "10000\r\n".
            socket->write(chunked ? QByteArray::number(size, 16) + "\r\n" + data + "\r\n" : data);
            if (*left > 0) *left -= size;
        }
        if (*left != 0) return;
        *done = true;
        if (chunked) socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    };
    // Both signals call pump because a TLS socket reports plain and encrypted progress separately;
    // the socket as context ends the connections with it.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, pump);
    pump();
}

QByteArray responseHead(int status, qint64 length) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

// SO_LINGER on with a zero timeout makes the close that follows send a TCP RST instead of a FIN.
void resetConnection(QTcpSocket *socket) {
    const linger hard{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    socket->abort();
}

}  // namespace

ScriptedAnswer ScriptedAnswer::json(int status, QByteArray body, std::chrono::milliseconds delay) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.delay = delay;
    return answer;
}

ScriptedAnswer ScriptedAnswer::reset() {
    ScriptedAnswer answer;
    answer.action = Action::Reset;
    return answer;
}

ScriptedAnswer ScriptedAnswer::close() {
    ScriptedAnswer answer;
    answer.action = Action::Close;
    return answer;
}

// onRequest announces 100 more bytes than partialBody holds, so the client keeps waiting for body
// that never comes.
ScriptedAnswer ScriptedAnswer::stall(int status, QByteArray partialBody) {
    ScriptedAnswer answer = json(status, std::move(partialBody));
    answer.action = Action::Stall;
    return answer;
}

ScriptedAnswer ScriptedAnswer::raw(QByteArray response) {
    ScriptedAnswer answer;
    answer.action = Action::Raw;
    answer.body = std::move(response);
    return answer;
}

// For Stream, body holds only the head; streamBody makes the body bytes.
ScriptedAnswer ScriptedAnswer::streamed(QByteArray head, qint64 bodyBytes, bool chunked) {
    ScriptedAnswer answer;
    answer.action = Action::Stream;
    answer.body = std::move(head);
    answer.streamBytes = bodyBytes;
    answer.chunked = chunked;
    return answer;
}

ScriptedAnswer ScriptedAnswer::held(int status, QByteArray body, qsizetype heldAt) {
    ScriptedAnswer answer = json(status, std::move(body));
    answer.action = Action::Held;
    answer.heldAt = heldAt;
    return answer;
}

ScriptedAnswer ScriptedAnswer::hang() {
    ScriptedAnswer answer;
    answer.action = Action::Hang;
    return answer;
}

// Runs the openssl CLI with its output discarded and waits up to 60 s. It writes a one-day RSA
// 2048 certificate with an unencrypted key to <host>-cert.pem and <host>-key.pem.
TlsIdentity TlsIdentity::selfSigned(const QString &directory, const QString &host) {
    TlsIdentity identity{directory + u"/"_s + host + u"-cert.pem"_s, directory + u"/"_s + host + u"-key.pem"_s};
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"1"_s, u"-subj"_s,
                                 u"/CN="_s + host, u"-keyout"_s, identity.keyFile, u"-out"_s, identity.certificateFile});
    openssl.waitForFinished(60000);
    return identity;
}

ScriptedHttpServer::ScriptedHttpServer(quint16 port, std::optional<TlsIdentity> tls, const QHostAddress &address) : _tls(std::move(tls)) {
    listen(address, port);
}

ScriptedHttpServer::~ScriptedHttpServer() {
    close();
}

QString ScriptedHttpServer::baseUrl() const {
    return u"%1://%2:%3"_s.arg(_tls ? u"https"_s : u"http"_s, serverAddress().toString()).arg(port());
}

// Rules are appended, so an earlier, broader prefix shadows a later one while it has uses left.
ScriptedHttpServer &ScriptedHttpServer::answer(const QByteArray &pathPrefix, ScriptedAnswer answer, int times) {
    _rules.append({pathPrefix, std::move(answer), times});
    return *this;
}

// std::exchange empties _held first, so a second call sends nothing again; the QPointer skips
// sockets already deleted.
void ScriptedHttpServer::releaseHeld() {
    for (const Held &held : std::exchange(_held, {})) {
        if (!held.socket) continue;
        held.socket->write(held.rest);
        held.socket->disconnectFromHost();
    }
}

// Matching is by prefix, so "/a" also counts requests to "/ab".
int ScriptedHttpServer::count(const QByteArray &pathPrefix) const {
    int n = 0;
    for (const HttpExchange &exchange : _exchanges) n += exchange.path.startsWith(pathPrefix) ? 1 : 0;
    return n;
}

void ScriptedHttpServer::incomingConnection(qintptr descriptor) {
    ++_connections;
    if (!_tls) {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        serve(socket);
        return;
    }
    auto *socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    // Certificate and key are read from their files for every connection, and the key is taken as
    // RSA as selfSigned makes it.
    socket->setLocalCertificate(QSslCertificate::fromPath(_tls->certificateFile).value(0));
    QFile key(_tls->keyFile);
    key.open(QIODevice::ReadOnly);
    socket->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
    serve(socket);
}

void ScriptedHttpServer::serve(QTcpSocket *socket) {
    // The buffer is cleared after each parsed request, so any later bytes on the same socket start
    // a new one.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (auto exchange = parseRequest(*buffer)) {
            buffer->clear();
            onRequest(socket, std::move(*exchange));
        }
    });
}

// A rule whose count has reached 0 is skipped, and -1 never reaches 0, so such a rule stays.
// Requests no rule matches get fallback, a 404 JSON body unless a test changes it.
ScriptedAnswer ScriptedHttpServer::answerFor(const QByteArray &path) {
    for (Rule &rule : _rules) {
        if (rule.remaining == 0 || !path.startsWith(rule.prefix)) continue;
        if (rule.remaining > 0) --rule.remaining;
        return rule.answer;
    }
    return fallback;
}

void ScriptedHttpServer::onRequest(QTcpSocket *socket, HttpExchange exchange) {
    // The answer is picked and the exchange recorded when the request arrives, not when a delayed
    // answer fires.
    const ScriptedAnswer answer = answerFor(exchange.path);
    _exchanges.append(std::move(exchange));
    const auto act = [this, socket, answer] {
        switch (answer.action) {
        case ScriptedAnswer::Action::Reset:
            resetConnection(socket);
            return;
        case ScriptedAnswer::Action::Close:
            socket->disconnectFromHost();
            return;
        case ScriptedAnswer::Action::Hang:
            return;
        case ScriptedAnswer::Action::Raw:
            socket->write(answer.body);
            socket->disconnectFromHost();
            return;
        case ScriptedAnswer::Action::Stream:
            socket->write(answer.body);
            streamBody(socket, answer.streamBytes, answer.chunked);
            return;
        case ScriptedAnswer::Action::Held:
            // Content-Length covers the whole body, so the client waits for the held rest.
            socket->write(responseHead(answer.status, answer.body.size()) + answer.body.left(answer.heldAt));
            _held.append({socket, answer.body.mid(answer.heldAt)});
            return;
        case ScriptedAnswer::Action::Respond:
        case ScriptedAnswer::Action::Stall:
            break;
        }
        const bool stall = answer.action == ScriptedAnswer::Action::Stall;
        // For Stall with a 20-byte body, the head announces 120, sends 20, and the connection
        // stays open.
        socket->write(responseHead(answer.status, answer.body.size() + (stall ? 100 : 0)) + answer.body);
        if (!stall) socket->disconnectFromHost();
    };
    if (answer.delay.count() > 0) {
        // The socket is the timer's context, so a socket deleted before the delay ends cancels the
        // answer.
        QTimer::singleShot(answer.delay, socket, act);
    } else {
        act();
    }
}

// Binds port 0 on loopback so the OS picks a free port, then closes the probe, leaving nothing
// listening there.
quint16 unusedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace vantrel::test
