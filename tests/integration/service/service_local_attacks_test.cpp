// The real Linux VantrelService against what any local user can do to it: hold connections
// open without a word, send a request in pieces, put links, FIFOs or devices in place of
// its files in the shared folder, and flood it with refused requests.

#include "tests/integration/service/service_fixture.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

using ServiceUnderAttackTest = RunningServiceTest;

const QByteArray kPingRequest = "GET /ping HTTP/1.1\r\n\r\n";
const QByteArray kStatusRequest = withToken("GET /status HTTP/1.1", kToken);
const QByteArray kConnectRequest = withToken("POST /connect HTTP/1.1", kToken);
const QByteArray kTokenMissingReply = replyOf(503, "Service Unavailable", failureBody("local service token missing; reinstall Vantrel"));

QByteArray readNative(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST_F(ServiceUnderAttackTest, SilentAndUnfinishedClientsDoNotHoldUpOthers) {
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

TEST_F(ServiceUnderAttackTest, HeadArrivingInPiecesIsJudgedWhole) {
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

TEST_F(ServiceUnderAttackTest, RequestsThatArriveDuringATaskAreAnsweredAfterItInArrivalOrder) {
    script.setDelaySeconds(2);
    const LocalConnection early;  // accepted before the task, its request sent while the task runs
    ASSERT_TRUE(early.connected());
    QThread::msleep(50);
    auto connect = std::async(std::launch::async, [] { return exchange(kConnectRequest, 10000); });
    ASSERT_TRUE(waitForServiceLog(u"running task action Connect"_s, 5000));
    early.send(kStatusRequest);
    const LocalConnection late;
    late.send(kPingRequest);

    EXPECT_EQ(connect.get(), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    // The early one's time ran out during the task, but its request had come in time.
    EXPECT_EQ(early.readAll(), replyOf(200, "OK", statusBody("missing")));
    EXPECT_EQ(late.readAll(), replyOf(200, "OK", kPing));
    EXPECT_EQ(script.calls(), QStringList{u"-Action Connect"_s});
}

TEST_F(ServiceUnderAttackTest, LogIsWrittenOnlyIntoAPlainFileOfItsOwn) {
    const QString log = drive.native(kServiceLogPath);
    const QString target = drive.root() + u"/system-file"_s;
    struct Case {
        const char *name;
        std::function<bool()> plant;
    };
    const std::vector<Case> cases{
        {"symbolic link", [&] { return QFile::link(target, log); }},
        {"hard link", [&] { return ::link(target.toUtf8().constData(), log.toUtf8().constData()) == 0; }},
        {"FIFO without a reader", [&] { return ::mkfifo(log.toUtf8().constData(), 0666) == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        drive.writeFile(u"C:\\system-file"_s, "original\n");
        ASSERT_TRUE(QFile::remove(log));
        ASSERT_TRUE(c.plant());
        // The task's log lines have nowhere to go; the request is answered all the same.
        EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
        EXPECT_EQ(readNative(target), "original\n");
    }
    ASSERT_TRUE(QFile::remove(log));
    EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    EXPECT_TRUE(serviceLog().contains(u"service task action Connect exit=0\r\n"_s));
}

TEST_F(ServiceUnderAttackTest, TokenFileCountsOnlyAsASmallPlainFile) {
    const QString token = drive.native(kServiceTokenPath);
    const QString elsewhere = drive.root() + u"/token-elsewhere"_s;
    struct Case {
        const char *name;
        std::function<bool()> plant;
        QByteArray reply;
    };
    const auto write = [&](const QByteArray &content) {
        drive.writeFile(kServiceTokenPath, content);
        return true;
    };
    const std::vector<Case> cases{
        {"byte-order mark before the token, as Windows PowerShell 5.1 writes it", [&] { return write("\xEF\xBB\xBF" + kToken + "\r\n"); },
         replyOf(200, "OK", statusBody("missing"))},
        {"FIFO", [&] { return ::mkfifo(token.toUtf8().constData(), 0666) == 0; }, kTokenMissingReply},
        {"symbolic link to a file holding the token", [&] { return QFile::link(elsewhere, token); }, kTokenMissingReply},
        {"symbolic link to /dev/zero", [&] { return QFile::link(u"/dev/zero"_s, token); }, kTokenMissingReply},
        {"more than 4 KiB", [&] { return write(kToken + QByteArray(5000, ' ')); }, kTokenMissingReply},
    };
    drive.writeFile(u"C:\\token-elsewhere"_s, kToken);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(token);
        ASSERT_TRUE(c.plant());
        EXPECT_EQ(exchange(kStatusRequest), c.reply);
        EXPECT_EQ(exchange(kPingRequest), replyOf(200, "OK", kPing));
    }
}

TEST_F(ServiceUnderAttackTest, RepeatedRefusalsTakeOneLineAndACount) {
    const qsizetype start = serviceLog().size();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(exchange(withToken("GET /status HTTP/1.1", "wrong")),
                  replyOf(401, "Unauthorized", failureBody("unauthorized local request")));
    }
    QFile::remove(drive.native(kServiceTokenPath));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(exchange(kConnectRequest), kTokenMissingReply);
    const QString refusals = serviceLog().mid(start);
    EXPECT_EQ(refusals.count(u"local service token mismatch"_s), 1);
    EXPECT_EQ(refusals.count(u"local service token missing"_s), 1);

    // The counts are written when the minute is over, at the latest when the service stops.
    EXPECT_EQ(service->stop(), 0);
    const QString stopped = serviceLog().mid(start);
    EXPECT_TRUE(stopped.contains(u"service protected request denied: local service token mismatch repeated=299 interval=60s\r\n"_s));
    EXPECT_TRUE(stopped.contains(u"service protected request denied: local service token missing repeated=39 interval=60s\r\n"_s));
    EXPECT_LT(stopped.indexOf(u"repeated="_s), stopped.indexOf(u"http worker stopped"_s));
    EXPECT_TRUE(script.calls().isEmpty());
}

}  // namespace
}  // namespace vantrel::test
