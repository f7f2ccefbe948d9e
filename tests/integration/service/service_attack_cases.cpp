// VantrelService against what any local user can do to it, the same for both hosts: hold
// connections open without a word, send a request in pieces, send requests while a task
// runs, and flood it with refused requests. Each host's test binary instantiates these
// with its own ServiceHost.

#include "tests/integration/service/service_host.h"

#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

TEST_P(ServiceUnderAttackTest, SilentAndUnfinishedClientsDoNotHoldUpOthers) {
    // More silent connections than the service reads at once: the oldest make room.
    std::vector<std::unique_ptr<LocalConnection>> silent;
    for (int i = 0; i < 100; ++i) {
        silent.push_back(std::make_unique<LocalConnection>());
        ASSERT_TRUE(silent.back()->connected());
    }
    const LocalConnection unfinished;
    unfinished.send("GET /status HTTP/1.1\r\nX-Vantrel-");

    EXPECT_EQ(exchange(kPingRequest), replyOf(200, "OK", kPing));
    EXPECT_EQ(exchange(kStatusRequest), replyOf(200, "OK", statusBody("missing")));
    // Answered while the others were still waiting, not after them.
    EXPECT_TRUE(unfinished.waiting());
    EXPECT_TRUE(silent.back()->waiting());

    // Once its time is up an unfinished head is judged on what came; silence gets nothing.
    EXPECT_EQ(unfinished.readAll(), replyOf(401, "Unauthorized", failureBody("unauthorized local request")));
    EXPECT_EQ(silent.back()->readAll(), QByteArray());
    EXPECT_EQ(silent.front()->readAll(), QByteArray());
}

TEST_P(ServiceUnderAttackTest, HeadArrivingInPiecesIsJudgedWhole) {
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        bool halfClose;  // the client ends its side after the last piece
        QByteArray reply;
    };
    const std::vector<Case> cases{
        {"token header after the request line",
         {"GET /status HTTP/1.1\r\n", "X-Vantrel-Local-Token: " + kToken + "\r\n\r\n"},
         false,
         replyOf(200, "OK", statusBody("missing"))},
        {"request line cut in two", {"GET /pi", "ng HTTP/1.1\r\n\r\n"}, false, replyOf(200, "OK", kPing)},
        {"token cut in two",
         {"GET /status HTTP/1.1\r\nX-Vantrel-Local-Token: " + kToken.left(7), kToken.mid(7) + "\r\n\r\n"},
         false,
         replyOf(200, "OK", statusBody("missing"))},
        {"no empty line, then the client's side ends", {"GET /ping HTTP/1.1"}, true, replyOf(200, "OK", kPing)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LocalConnection client;
        for (const QByteArray &piece : c.pieces) {
            client.send(piece);
            QThread::msleep(100);
        }
        if (c.halfClose) client.shutdownSending();
        EXPECT_EQ(client.readAll(), c.reply);
    }
}

TEST_P(ServiceUnderAttackTest, RequestsThatArriveDuringATaskAreAnsweredAfterItInArrivalOrder) {
    host().setTaskDelaySeconds(2);
    const LocalConnection early;  // accepted before the task, its request sent while the task runs
    ASSERT_TRUE(early.connected());
    QThread::msleep(50);
    auto connect = std::async(std::launch::async, [this] { return host().exchangeAs(Asker::Administrator, kConnectRequest, 10000); });
    ASSERT_TRUE(host().waitForServiceLog(u"running task action Connect"_s, 5000));
    early.send(kStatusRequest);
    const LocalConnection late;
    late.send(kPingRequest);

    EXPECT_EQ(connect.get(), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    // The early one's time ran out during the task, but its request had come in time.
    EXPECT_EQ(early.readAll(), replyOf(200, "OK", statusBody("missing")));
    EXPECT_EQ(late.readAll(), replyOf(200, "OK", kPing));
    EXPECT_EQ(host().taskCalls(), QStringList{u"-Action Connect"_s});
}

TEST_P(ServiceUnderAttackTest, RepeatedRefusalsTakeOneLineAndACount) {
    const qsizetype start = host().serviceLog().size();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(exchange(withToken("GET /status HTTP/1.1", "wrong")),
                  replyOf(401, "Unauthorized", failureBody("unauthorized local request")));
    }
    host().removeFile(kServiceTokenPath);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(exchange(kConnectRequest), kTokenMissingReply);
    const QString refusals = host().serviceLog().mid(start);
    EXPECT_EQ(refusals.count(u"local service token mismatch"_s), 1);
    EXPECT_EQ(refusals.count(u"local service token missing"_s), 1);

    // The counts are written when the minute is over, at the latest when the service stops.
    EXPECT_EQ(host().stop(), 0);
    const QString stopped = host().serviceLog().mid(start);
    EXPECT_TRUE(stopped.contains(u"service protected request denied: local service token mismatch repeated=299 interval=60s\r\n"_s));
    EXPECT_TRUE(stopped.contains(u"service protected request denied: local service token missing repeated=39 interval=60s\r\n"_s));
    EXPECT_LT(stopped.indexOf(u"repeated="_s), stopped.indexOf(u"http worker stopped"_s));
    EXPECT_TRUE(host().taskCalls().isEmpty());
}

}  // namespace
}  // namespace vantrel::test
