// GET /health over a real socket, the same bytes from both hosts: the tunnel as WireGuard's
// configuration interface shows it (ServiceHost::setTunnel) judged by the service, and the
// request's own guards. How the verdict follows the counters over time is the tracker's
// unit test; here each reading is the first of its tunnel.

#include "tests/integration/service/service_host.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

const QByteArray kHealthRequest = withToken("GET /health HTTP/1.1", kToken);

QByteArray healthBody(const char *verdict, const char *age, qint64 rx, qint64 tx) {
    return QByteArray(R"({"ok":true,"verdict":")") + verdict + R"(","handshakeAgeSeconds":)" + age + R"(,"rxStalledSeconds":0,"rxBytes":)" +
           QByteArray::number(rx) + R"(,"txBytes":)" + QByteArray::number(tx) + R"(,"networkChanges":0})";
}

// A "get=1" answer with one peer, as wireguard-go writes it.
QByteArray uapi(const QByteArray &peerKey, qint64 handshakeSeconds, qint64 rx, qint64 tx, const QByteArray &end = "errno=0\n\n") {
    return "private_key=" + QByteArray(64, 'a') + "\nlisten_port=51820\npublic_key=" + peerKey + "\npreshared_key=" + QByteArray(64, '0') +
           "\nprotocol_version=1\nendpoint=10.77.0.31:51820\nlast_handshake_time_sec=" + QByteArray::number(handshakeSeconds) +
           "\nlast_handshake_time_nsec=0\ntx_bytes=" + QByteArray::number(tx) + "\nrx_bytes=" + QByteArray::number(rx) +
           "\npersistent_keepalive_interval=25\nallowed_ip=0.0.0.0/0\n" + end;
}

// The network of the machine running the test may change meanwhile: its count is not the
// tunnel's business here. The reply's count becomes 0, its length follows.
QByteArray withoutNetworkChanges(const QByteArray &reply) {
    static const QRegularExpression count(uR"("networkChanges":\d+)"_s);
    const qsizetype lineEnd = reply.indexOf("\r\n");
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    if (lineEnd < 0 || headEnd < 0) return reply;
    const QByteArray statusLine = reply.left(lineEnd);  // HTTP/1.1 200 OK
    const qsizetype first = statusLine.indexOf(' ');
    const qsizetype second = statusLine.indexOf(' ', first + 1);
    QString body = QString::fromUtf8(reply.mid(headEnd + 4));
    body.replace(count, u"\"networkChanges\":0"_s);
    return replyOf(statusLine.mid(first + 1, second - first - 1).toInt(), statusLine.mid(second + 1).constData(), body.toUtf8());
}

TEST_P(ServiceSocketTest, HealthJudgesTheTunnelFromOneReadingOfItsCounters) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Case {
        const char *name;
        std::optional<QByteArray> tunnel;
        QByteArray body;
    };
    const std::vector<Case> cases{
        {"no tunnel", std::nullopt, healthBody("no_tunnel", "null", 0, 0)},
        {"a tunnel before its first handshake", uapi("b1", 0, 0, 148), healthBody("healthy", "null", 0, 148)},
        {"a handshake in the future is 0 s old", uapi("b2", now + 3600, 92, 180), healthBody("healthy", "0", 92, 180)},
        {"an answer that reports an error", uapi("b3", now, 92, 180, "errno=19\n\n"), healthBody("no_tunnel", "null", 0, 0)},
        {"an answer cut short", uapi("b4", now, 92, 180, "errno=0"), healthBody("no_tunnel", "null", 0, 0)},
        {"the tunnel gone again", std::nullopt, healthBody("no_tunnel", "null", 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host().setTunnel(c.tunnel);
        EXPECT_EQ(withoutNetworkChanges(exchange(kHealthRequest)), replyOf(200, "OK", c.body));
    }
}

TEST_P(ServiceSocketTest, HealthTellsTheHandshakesAgeInWholeSeconds) {
    const qint64 handshake = QDateTime::currentSecsSinceEpoch() - 100;
    host().setTunnel(uapi("c1", handshake, 4096, 8192));
    const QByteArray reply = withoutNetworkChanges(exchange(kHealthRequest));
    const qint64 age = QDateTime::currentSecsSinceEpoch() - handshake;
    // The request may straddle a second.
    const QList<QByteArray> expected{replyOf(200, "OK", healthBody("healthy", QByteArray::number(age - 1).constData(), 4096, 8192)),
                                     replyOf(200, "OK", healthBody("healthy", QByteArray::number(age).constData(), 4096, 8192))};
    EXPECT_TRUE(expected.contains(reply)) << reply.toStdString();
}

TEST_P(ServiceSocketTest, HealthIsGuardedLikeStatus) {
    host().setTunnel(uapi("d1", 0, 0, 0));
    EXPECT_EQ(exchange("GET /health HTTP/1.1\r\n\r\n"), replyOf(401, "Unauthorized", failureBody("unauthorized local request")));
    EXPECT_EQ(exchange(withToken("POST /health HTTP/1.1", kToken)), replyOf(404, "Not Found", failureBody("not found")));
    EXPECT_EQ(exchange(withToken("GET /Health?x=1 HTTP/1.1", kToken)), replyOf(200, "OK", healthBody("healthy", "null", 0, 0)));
    host().removeFile(kServiceTokenPath);
    EXPECT_EQ(exchange(kHealthRequest), kTokenMissingReply);
    EXPECT_FALSE(host().serviceLog().contains(QString::fromLatin1(QByteArray(64, 'a'))));  // the private key is never written
}

}  // namespace
}  // namespace vantrel::test
