#pragma once
// Errors raised inside the transport. Their text forms are what the logs show and what the
// "Ошибка сети: " messages carry; the sign-in screen looks for the lower-case phrases
// "connection refused", "failed host lookup", "timed out", "network is unreachable" and
// "connection reset" in them.

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace vantrel {

// The server answered outside 200-299.
class VantrelHttpStatusException : public std::runtime_error {
public:
    VantrelHttpStatusException(qint64 statusCode, QUrl uri, QString message);

    qint64 statusCode() const { return _statusCode; }
    const QUrl &uri() const { return _uri; }
    const QString &message() const { return _message; }
    // Trimmed message, then ", uri = " and the URI.
    QString text() const;

private:
    qint64 _statusCode;
    QUrl _uri;
    QString _message;
};

// A request that got no usable answer. The kind decides whether another route or base is
// worth a try.
class ApiNetworkError : public std::runtime_error {
public:
    enum class Kind {
        Socket,  // refused, reset, unreachable, failed host lookup
        Timeout,
        Protocol,   // broken HTTP, failed redirect
        Tls,        // handshake or certificate
        Malformed,  // the answer arrived but cannot be read (not UTF-8)
        TooLarge,   // the answer's body is larger than its limit
    };

    ApiNetworkError(Kind kind, const QString &text);
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

}  // namespace vantrel
