// The real Linux VantrelService against local users: the cases both hosts share
// (service_attack_cases.cpp), and links, FIFOs or devices put in place of its files in the
// shared folder.

#include "tests/integration/service/service_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

INSTANTIATE_TEST_SUITE_P(LinuxHost, ServiceUnderAttackTest, ::testing::Values(kLinuxServiceHost));

class LinuxServiceFilesTest : public RunningServiceTest {};
INSTANTIATE_TEST_SUITE_P(LinuxHost, LinuxServiceFilesTest, ::testing::Values(kLinuxServiceHost));

QByteArray readNative(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST_P(LinuxServiceFilesTest, LogIsWrittenOnlyIntoAPlainFileOfItsOwn) {
    const QString log = host().nativePath(kServiceLogPath);
    const QString target = host().nativePath(u"C:\\system-file"_s);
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
        host().writeFile(u"C:\\system-file"_s, "original\n");
        ASSERT_TRUE(QFile::remove(log));
        ASSERT_TRUE(c.plant());
        // The task's log lines have nowhere to go; the request is answered all the same.
        EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
        EXPECT_EQ(readNative(target), "original\n");
    }
    ASSERT_TRUE(QFile::remove(log));
    EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    EXPECT_TRUE(host().serviceLog().contains(u"service task action Connect exit=0\r\n"_s));
}

TEST_P(LinuxServiceFilesTest, TokenFileCountsOnlyAsASmallPlainFile) {
    const QString token = host().nativePath(kServiceTokenPath);
    const QString elsewhere = host().nativePath(u"C:\\token-elsewhere"_s);
    struct Case {
        const char *name;
        std::function<bool()> plant;
        QByteArray reply;
    };
    const auto write = [&](const QByteArray &content) {
        host().writeFile(kServiceTokenPath, content);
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
    host().writeFile(u"C:\\token-elsewhere"_s, kToken);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(token);
        ASSERT_TRUE(c.plant());
        EXPECT_EQ(exchange(kStatusRequest), c.reply);
        EXPECT_EQ(exchange(kPingRequest), replyOf(200, "OK", kPing));
    }
}

}  // namespace
}  // namespace vantrel::test
