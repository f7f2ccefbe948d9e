#pragma once
// The tray's request to VantrelService: a POST of "{}" to "/connect" or "/disconnect" on
// 127.0.0.1:48737 with the user agent "Vantrel tray/1.0" and the local token. Connecting,
// sending and each wait for reply bytes are limited to 2000 ms apiece. The request runs on
// the event loop, so the window never waits for it; its reply is not examined.

#include "service/protocol/local_protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>

namespace vantrel::runner {

struct TrayRequestTarget {
    QString address = QString::fromLatin1(service::kListenAddress);
    quint16 port = service::kListenPort;
    std::chrono::milliseconds phaseLimit{2000};
};

// "/connect" for "VantrelConnect", "/disconnect" for "VantrelDisconnect", else none.
std::optional<QByteArray> trayActionPath(const QString &actionName);

// The request's bytes, body included. The token goes in only when it can stand in a header
// line: one with a line break or another control character would add lines of its own.
QByteArray trayRequestBytes(const QByteArray &path, const std::optional<std::string> &token, const TrayRequestTarget &target);

class TrayRequest : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Answered, Failed, TimedOut };

    // Starts the request of an action; null when the action has no path. The request deletes
    // itself once it has finished.
    static TrayRequest *start(const QString &actionName, const std::optional<std::string> &token, const TrayRequestTarget &target = {});

signals:
    void finished(TrayRequest::Outcome outcome);

private:
    TrayRequest(QByteArray bytes, const TrayRequestTarget &target);
    void armPhase();
    void onBytesWritten(qint64 count);
    void finish(Outcome outcome);

    QByteArray _bytes;
    qint64 _unwritten;
    bool _answered = false;
    bool _finished = false;
    std::chrono::milliseconds _phaseLimit;
    QTcpSocket _socket;
    QTimer _phase;
};

}  // namespace vantrel::runner
