#include "tests/integration/plans/dev_service.h"

#include "tests/support/scripted_http_server.h"

#include <QFile>
#include <QTest>

namespace vantrel::test {

using namespace Qt::StringLiterals;

namespace {

// Two WireGuard slots the plan endpoints never touch; the service only needs to know them.
constexpr char kEdge[] = R"({"clientAllowedIps": "0.0.0.0/0", "persistentKeepalive": 25, "slots": [
  {"interface": "vtplan0", "endpointHost": "127.0.0.31", "listenPort": 51820, "address": "10.78.0.1",
   "prefix": 16, "publicKey": "EDGE0="},
  {"interface": "vtplan1", "endpointHost": "127.0.0.32", "listenPort": 51821, "address": "10.79.0.1",
   "prefix": 16, "publicKey": "EDGE1="}]})";

QString devApi() {
    return qEnvironmentVariable("VANTREL_DEVAPI");
}

// Fails on any of three things: no finish within 60 s, an abnormal exit, or a nonzero exit code.
// Standard output is copied out only on success, and standard error is never read.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return false;
    if (output) *output = process.readAllStandardOutput();
    return true;
}

}  // namespace

// Each step returns early when it fails. In that case _started stays false and no transport scope
// is made, so a test can only check started().
DevService::DevService() {
    const quint16 port = unusedLoopbackPort();
    _baseUrl = u"https://127.0.0.1:%1"_s.arg(port);
    QFile edge(path(u"edge.json"_s));
    if (!edge.open(QIODevice::WriteOnly) || edge.write(kEdge) < 0) return;
    edge.close();
    if (!run(u"openssl"_s,
             {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"1"_s, u"-subj"_s, u"/CN=127.0.0.1"_s,
              u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, path(u"key.pem"_s), u"-out"_s, path(u"cert.pem"_s)}))
        return;
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(devApi(), {u"serve"_s, u"--data"_s, path(u"data"_s), u"--servers"_s, qEnvironmentVariable("VANTREL_DEVSTACK_SERVERS"),
                              u"--edge"_s, path(u"edge.json"_s), u"--listen"_s, u"127.0.0.1:%1"_s.arg(port), u"--public-url"_s, _baseUrl,
                              u"--tls-cert"_s, path(u"cert.pem"_s), u"--tls-key"_s, path(u"key.pem"_s), u"--log"_s, path(u"api.log"_s)});
    if (!_process.waitForStarted(10000)) return;
    // Having the process started is not taken as ready. Readiness is the "listening on" line
    // appearing in api.log, polled for up to 15 s.
    _started = QTest::qWaitFor([&] { return logText().contains(u"listening on"_s); }, 15000);
    // The scope is built last, so the client is only redirected once the process is running. Its
    // trusted authority is the certificate generated above.
    _scope = std::make_unique<ApiTestScope>(ApiDeploymentSettings{_baseUrl, {}, {}, unusedLoopbackPort(), path(u"cert.pem"_s)});
}

DevService::~DevService() {
    // The scope is dropped first, so the client stops pointing at the service before the service
    // is stopped.
    _scope.reset();
    if (_process.state() == QProcess::NotRunning) return;
    _process.terminate();
    // A process that ignores terminate for 5 s is killed. The second wait then lets the killed
    // process finish.
    if (!_process.waitForFinished(5000)) _process.kill();
    _process.waitForFinished(5000);
}

Json DevService::op(QStringList arguments) const {
    QByteArray output;
    // The arguments are taken by value, so the caller's list is untouched. Adding --data makes
    // each command act on this instance's data rather than on a default one.
    arguments << u"--data"_s << path(u"data"_s);
    if (!run(devApi(), arguments, &output)) return nullptr;
    // Parsing runs with exceptions off, so output that is not JSON does not throw.
    return Json::parse(output.toStdString(), nullptr, false);
}

QString DevService::logText() const {
    QFile log(path(u"api.log"_s));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

int DevService::served(const QString &prefix) const {
    const QString log = logText();
    // Counts GET and POST log lines only, by prefix. For example, kOrders matches a request for
    // any order id under it.
    return int(log.count(u"request GET "_s + prefix) + log.count(u"request POST "_s + prefix));
}

}  // namespace vantrel::test
