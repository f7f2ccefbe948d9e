/*
 * Runs the development API program as a child process on a free localhost port. It is given its
 * data directory, an edge file, a self-signed certificate and a request log, all inside one
 * temporary directory. The constructor waits until the port accepts connections and only then
 * points the client's API settings at the service. The same program, run with the same `--data`
 * directory, serves the one-off operator commands. Teardown runs in reverse order: first the
 * settings scope, then the server.
 */
#include "tests/integration/updates/dev_update_service.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;

namespace {

// One slot of the development edge; the update paths never touch it.
constexpr const char kEdge[] = R"({"clientAllowedIps": "0.0.0.0/0", "persistentKeepalive": 25, "slots": [
  {"interface": "vtupd0", "endpointHost": "127.0.0.1", "listenPort": 51820, "address": "10.98.0.1", "prefix": 16,
   "publicKey": "EDGE0="}]})";

// The OS picks a port for the probe. The probe closes when it goes out of scope, which leaves the
// port free for the service to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Each attempt waits at most 200 ms, so that the caller can poll.
bool accepting(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

}  // namespace

// Member order matters: `_directory` is declared before `_tls` and `_port`, so the certificate can
// be written into the directory's path here.
DevUpdateService::DevUpdateService() : _tls(TlsIdentity::selfSigned(_directory.path())), _port(freePort()) {
    QFile edge(_directory.filePath(u"edge.json"_s));
    EXPECT_TRUE(edge.open(QIODevice::WriteOnly));
    edge.write(kEdge);
    edge.close();
    _server.setProcessChannelMode(QProcess::ForwardedChannels);
    _server.start(QString::fromUtf8(VANTREL_DEVAPI),
                  {u"serve"_s, u"--data"_s, dataDirectory(), u"--servers"_s, QString::fromUtf8(VANTREL_DEVSTACK_SERVERS), u"--edge"_s,
                   edge.fileName(), u"--listen"_s, u"127.0.0.1:"_s + QString::number(_port), u"--public-url"_s, baseUrl(), u"--tls-cert"_s,
                   _tls.certificateFile, u"--tls-key"_s, _tls.keyFile, u"--log"_s, _directory.filePath(u"api.log"_s)});
    // This is an EXPECT, not an ASSERT, so the constructor still installs the scope if the wait
    // times out after 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return accepting(_port); }, 10000)) << "the development service did not start";
    _scope = std::make_unique<ApiTestScope>(ApiDeploymentSettings{baseUrl(), QString(), QString(), 18000, _tls.certificateFile});
}

// The client's settings are restored before the server stops, so nothing points at a port that is
// already closed.
DevUpdateService::~DevUpdateService() {
    _scope.reset();
    _server.terminate();
    // The server gets 5 seconds to exit after terminate, then it is killed.
    if (!_server.waitForFinished(5000)) _server.kill();
}

QString DevUpdateService::baseUrl() const {
    return u"https://127.0.0.1:"_s + QString::number(_port);
}

QString DevUpdateService::dataDirectory() const {
    return _directory.filePath(u"data"_s);
}

// `--data` is always appended, so each command works on the directory the running server reads.
// Standard output is returned even when the command fails.
QByteArray DevUpdateService::op(const QStringList &arguments) const {
    QProcess command;
    command.start(QString::fromUtf8(VANTREL_DEVAPI), QStringList(arguments) << u"--data"_s << dataDirectory());
    EXPECT_TRUE(command.waitForFinished(10000));
    EXPECT_EQ(command.exitCode(), 0) << arguments.join(u' ').toStdString() << ": " << command.readAllStandardError().toStdString();
    return command.readAllStandardOutput();
}

// The script is padded with '#' after `exit 0` up to exactly `size` bytes, and the shell never
// reaches the padding. For example, a 60-byte script with `size` 1048576 gets 1048516 '#'
// characters.
QString DevUpdateService::writeInstaller(const QString &version, qint64 size) const {
    QByteArray script = "#!/bin/sh\necho \"installed " + version.toUtf8() + "\" >>\"$VANTREL_INSTALLER_LOG\"\nexit 0\n";
    script.append(QByteArray(size - script.size(), '#'));
    const QString path = _directory.filePath(u"installer-"_s + version + u".sh"_s);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    return path;
}

// Returns an empty list while the service has not yet written its log.
QStringList DevUpdateService::requestLog() const {
    QFile log(_directory.filePath(u"api.log"_s));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace vantrel::test
