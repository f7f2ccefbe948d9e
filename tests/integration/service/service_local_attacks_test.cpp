// The real Linux VantrelService against local users: the cases both hosts share
// (service_attack_cases.cpp), links, FIFOs or devices put in place of its files in the
// shared folder, and a second user against the first user's tunnel and files.

#include "tests/integration/service/service_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

// Only the Linux kind is given here; another host's test binary instantiates the same suite with
// its own kind.
INSTANTIATE_TEST_SUITE_P(LinuxHost, ServiceUnderAttackTest, ::testing::Values(kLinuxServiceHost));

// Cases for the Linux host alone, each starting with the service running and the token file
// holding kToken.
class LinuxServiceFilesTest : public RunningServiceTest {};
INSTANTIATE_TEST_SUITE_P(LinuxHost, LinuxServiceFilesTest, ::testing::Values(kLinuxServiceHost));

// A marker rather than empty bytes, so an unreadable target shows up plainly in a failed
// comparison and is told apart from an emptied one.
QByteArray readNative(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Each case puts a link or a FIFO where the log goes, sends a connect, and checks that the file
// behind the link still reads "original\n". The case ends with the log path free, so the service
// must make a plain log again.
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
        // The target is made anew each round, so every case starts from the same content and a
        // fresh file.
        QFile::remove(target);
        host().writeFile(u"C:\\system-file"_s, "original\n");
        // Whatever holds the log path now, the service's own log or the last case's plant, must go
        // first, because link() and mkfifo() fail on an existing path.
        ASSERT_TRUE(QFile::remove(log));
        ASSERT_TRUE(c.plant());
        // The task's log lines have nowhere to go; the request is answered all the same.
        EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
        EXPECT_EQ(readNative(target), "original\n");
    }
    // With the last FIFO removed, the service has to create a plain log of its own again and write
    // the task's exit line into it.
    ASSERT_TRUE(QFile::remove(log));
    EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    EXPECT_TRUE(host().serviceLog().contains(u"service task action Connect exit=0\r\n"_s));
}

// Each case puts something odd at the token path and asks for status. Only the byte-order-mark
// file passes: the token after the mark is accepted and status is answered. A FIFO, either link or
// an oversized file all count as a missing token.
TEST_P(LinuxServiceFilesTest, TokenFileCountsOnlyAsASmallPlainFile) {
    const QString token = host().nativePath(kServiceTokenPath);
    const QString elsewhere = host().nativePath(u"C:\\token-elsewhere"_s);
    struct Case {
        const char *name;
        std::function<bool()> plant;
        QByteArray reply;
    };
    // Plain writes are wrapped as plants that always succeed, so content cases share the table
    // with the link and FIFO cases.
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
    // The link target holds exactly the token, so the symbolic-link case is refused for being a
    // link and not for its content.
    host().writeFile(u"C:\\token-elsewhere"_s, kToken);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's file, FIFO or link is removed, since mkfifo and QFile::link fail when
        // the path exists.
        QFile::remove(token);
        ASSERT_TRUE(c.plant());
        EXPECT_EQ(exchange(kStatusRequest), c.reply);
        // The ping after each case shows the service still answers, so neither a FIFO with no
        // writer nor the endless /dev/zero held it up.
        EXPECT_EQ(exchange(kPingRequest), replyOf(200, "OK", kPing));
    }
}

// A request from an IPv6 socket of `uid` to the IPv4 address (::ffff:127.0.0.1): the
// service finds such a client in /proc/net/tcp6.
QByteArray exchangeOverIpv6(uid_t uid, const QByteArray &request) {
    // The socket's owner, as /proc/net/tcp6 lists it, is the filesystem uid at the time socket()
    // runs. Switching fsuid only around that call makes the connection count as uid's. setfsuid
    // returns the old value, which is restored at once.
    const auto previous = static_cast<uid_t>(::setfsuid(uid));
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setfsuid(previous);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(48737);
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
    QByteArray reply;
    // A failed connect leaves the reply empty, which matches none of the expected replies.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        // The 5 s receive limit bounds the loop, which otherwise gathers chunks until the service
        // closes the connection.
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    }
    ::close(fd);
    return reply;
}

// Cases with two ordinary users on one running service, where the owner of the managed
// configuration decides who holds the tunnel.
class TwoUsersTest : public RunningServiceTest {
protected:
    // The tunnel service as the stand-in service manager records it, carried by an
    // interface that is up ("lo"): running.
    void tunnelRuns() const {
        host().writeFile(u"C:\\Windows\\System32\\config\\vantrel-scm\\WireGuardTunnel$CorlixDev1.service"_s,
                         "name=WireGuardTunnel$CorlixDev1\ninterface=lo\n");
    }
    // A minimal configuration handed to owner; its file ownership is what the service checks for a
    // caller's right to the tunnel.
    void configOf(Asker owner) const {
        host().writeFile(kManagedConfigPath, "[Interface]\n");
        host().handTo(kManagedConfigPath, owner);
    }
};
INSTANTIATE_TEST_SUITE_P(LinuxHost, TwoUsersTest, ::testing::Values(kLinuxServiceHost));

const QByteArray kDisconnectRequest = withToken("POST /disconnect HTTP/1.1", kToken);
// The refusal a second user gets for any request against a tunnel that the first user holds.
const QByteArray kTunnelHeld = replyOf(403, "Forbidden", failureBody("tunnel belongs to another user"));

// The name goes in raw, relative to the shared folder, with the backslashes the service expects,
// for example "state\\prefs.json".
QByteArray removeRequest(const QByteArray &name) {
    return "POST /remove-file HTTP/1.1\r\nX-Vantrel-Local-Token: " + kToken + "\r\nX-Vantrel-File: " + name + "\r\n\r\n";
}

// The first user connects through the service and the tunnel is then recorded as running. After
// that, every request the second user sends is refused, until the first user's configuration is
// removed.
TEST_P(TwoUsersTest, SecondUserCannotTakeTheFirstUsersTunnelUntilItsConfigurationIsGone) {
    configOf(Asker::User);
    ASSERT_EQ(host().exchangeAs(Asker::User, kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    tunnelRuns();

    struct Case {
        const char *name;
        std::function<QByteArray()> send;
        QByteArray reply;
    };
    const std::vector<Case> refused{
        {"disconnect", [&] { return *host().exchangeAs(Asker::OtherUser, kDisconnectRequest); }, kTunnelHeld},
        {"disconnect from an IPv6 socket", [] { return exchangeOverIpv6(kOtherUserUid, kDisconnectRequest); }, kTunnelHeld},
        {"connect over it", [&] { return *host().exchangeAs(Asker::OtherUser, kConnectRequest); },
         replyOf(403, "Forbidden", failureBody("configuration file not owned by the caller"))},
        {"remove its configuration", [&] { return *host().exchangeAs(Asker::OtherUser, removeRequest("CorlixDev1.conf")); }, kTunnelHeld},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(), c.reply);
    }
    // No refused request touched the file or ran the task: the only run is the first user's
    // connect.
    EXPECT_TRUE(QFile::exists(host().nativePath(kManagedConfigPath)));
    EXPECT_EQ(host().taskCalls(), QStringList{u"-Action Connect"_s});

    // The first user signs out: the configuration the tunnel was started from goes, and
    // the tunnel is nobody's to keep.
    ASSERT_TRUE(host().removeFile(kManagedConfigPath));
    EXPECT_EQ(host().exchangeAs(Asker::OtherUser, kDisconnectRequest), replyOf(200, "OK", taskBody(true, 0, "disconnect task accepted")));
    const QString log = host().serviceLog();
    // Three requests met the held tunnel, two disconnects and one remove, yet the line appears
    // once.
    EXPECT_EQ(log.count(u"protected request denied: tunnel held by another user"_s), 1);  // collapsed, counted later
    EXPECT_TRUE(log.contains(u"protected request denied: configuration file not the caller's"_s));
}

// No connect goes through the service here. The tunnel is recorded as running before any request,
// as after a restart, so the holder can only be read from the configuration's owner.
TEST_P(TwoUsersTest, AfterARestartTheConfigurationNamesTheTunnelsHolder) {
    configOf(Asker::User);
    tunnelRuns();
    EXPECT_EQ(host().exchangeAs(Asker::OtherUser, kDisconnectRequest), kTunnelHeld);
    EXPECT_EQ(host().exchangeAs(Asker::User, kDisconnectRequest), replyOf(200, "OK", taskBody(true, 0, "disconnect task accepted")));
}

// Each case puts a link where the service looks for a shared file and asks it to remove that file.
// The removal succeeds, but it must never reach through the link into C:\outside.
TEST_P(TwoUsersTest, SharedFilesAreRemovedWhereTheyAreNeverThroughALink) {
    const QString outside = host().nativePath(u"C:\\outside"_s);
    host().writeFile(u"C:\\outside\\x.base.conf"_s, "keep\n");
    host().writeFile(u"C:\\outside\\prefs.json"_s, "keep\n");
    struct Case {
        const char *name;
        std::function<bool()> plant;
        QByteArray file;
    };
    // Makes `to`, named as the service names paths, a symbolic link to the native path `from`.
    const auto link = [&](const QString &from, const QString &to) { return QFile::link(from, host().nativePath(to)); };
    // Behind a link to another directory there is nothing of the shared directory's.
    const std::vector<Case> cases{
        {"server-cache a link to another directory", [&] { return link(outside, u"C:\\ProgramData\\Corlix\\server-cache"_s); },
         "server-cache\\x.base.conf"},
        {"state a link to another directory", [&] { return link(outside, u"C:\\ProgramData\\Corlix\\state"_s); }, "state\\prefs.json"},
        {"a link in the file's place goes, its target stays",
         [&] { return link(outside + u"/prefs.json"_s, u"C:\\ProgramData\\Corlix\\CorlixDev1.base.conf"_s); }, "CorlixDev1.base.conf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.plant());
        EXPECT_EQ(host().exchangeAs(Asker::OtherUser, removeRequest(c.file)),
                  replyOf(200, "OK", R"({"ok":true,"message":"file removed"})"));
    }
    // Both files behind the directory links are untouched.
    EXPECT_EQ(readNative(outside + u"/x.base.conf"_s), "keep\n");
    EXPECT_EQ(readNative(outside + u"/prefs.json"_s), "keep\n");
    // The link standing in the file's place was removed itself rather than followed.
    EXPECT_FALSE(QFileInfo(host().nativePath(u"C:\\ProgramData\\Corlix\\CorlixDev1.base.conf"_s)).isSymLink());
}

}  // namespace
}  // namespace vantrel::test
