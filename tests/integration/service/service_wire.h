#pragma once
// The service's port as any local client sees it, whichever host serves it: raw request bytes
// out, exact reply bytes in, connections driven byte by byte, and another process's listener
// holding the port. The expected replies are built here once for every test of both hosts.

#include <QByteArray>

#include <sys/types.h>

#include <optional>

namespace vantrel::test {

inline const QByteArray kToken = "svc-token-0123456789-abcdefghij";
inline const QByteArray kPing = R"({"ok":true,"service":"VantrelService","authRequired":true})";

inline QByteArray statusBody(const char *state) {
    return QByteArray(R"({"ok":true,"service":"VantrelService","tunnelService":"WireGuardTunnel$CorlixDev1","tunnelState":")") + state +
           "\"}";
}

inline QByteArray failureBody(const char *message) {
    return QByteArray(R"({"ok":false,"message":")") + message + "\"}";
}

inline QByteArray taskBody(bool ok, int exitCode, const char *message) {
    return QByteArray("{\"ok\":") + (ok ? "true" : "false") + ",\"exitCode\":" + QByteArray::number(exitCode) + ",\"message\":\"" +
           message + "\"}";
}

inline QByteArray withToken(const QByteArray &requestLine, const QByteArray &token) {
    return requestLine + "\r\nX-Vantrel-Local-Token: " + token + "\r\n\r\n";
}

// The exact bytes the service sends for a status and a JSON body.
QByteArray replyOf(int status, const char *reason, const QByteArray &body);

inline const QByteArray kPingRequest = "GET /ping HTTP/1.1\r\n\r\n";
inline const QByteArray kStatusRequest = withToken("GET /status HTTP/1.1", kToken);
inline const QByteArray kConnectRequest = withToken("POST /connect HTTP/1.1", kToken);
inline const QByteArray kTokenMissingReply =
    replyOf(503, "Service Unavailable", failureBody("local service token missing; reinstall Vantrel"));

// Another process's listener on 127.0.0.1:48737 while it lives.
class PortBlocker {
public:
    PortBlocker();
    ~PortBlocker();
    PortBlocker(const PortBlocker &) = delete;
    PortBlocker &operator=(const PortBlocker &) = delete;
    bool bound() const { return _bound; }

private:
    int _fd;
    bool _bound = false;
};

// A client connection to 127.0.0.1:48737 that the test drives byte by byte; its socket is
// made by `socketOwner` when given (the user the service finds behind the connection), else
// by the test's own user.
class LocalConnection {
public:
    explicit LocalConnection(std::optional<uid_t> socketOwner = std::nullopt);
    ~LocalConnection();
    LocalConnection(const LocalConnection &) = delete;
    LocalConnection &operator=(const LocalConnection &) = delete;

    bool connected() const { return _connected; }
    void send(const QByteArray &bytes) const;
    void shutdownSending() const;
    // Reads until the service closes the connection or `timeoutMs` passes.
    QByteArray readAll(int timeoutMs = 5000) const;
    // True while the service has neither replied nor closed the connection.
    bool waiting() const;

private:
    int _fd;
    bool _connected = false;
};

// One raw exchange on a fresh connection: sends `request` (nothing when empty), then reads
// until the service closes the connection or `timeoutMs` passes.
QByteArray exchange(const QByteArray &request, int timeoutMs = 5000, std::optional<uid_t> socketOwner = std::nullopt);

}  // namespace vantrel::test
