#include "tests/integration/wine/wine_service_host.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <atomic>

#include <unistd.h>

namespace vantrel::test::wine {

using namespace Qt::StringLiterals;
namespace {

constexpr int kListenWaitMs = 5000;
// As the service names it: the Windows directory and its own spelling of the rest.
const QString kPowerShell = u"C:\\windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"_s;
const QString kListening = u"service listening on 127.0.0.1:48737"_s;
const QString kBindFailed = u"service bind failed on 127.0.0.1:48737"_s;

QString quoted(const QString &text) {
    return u'"' + text + u'"';
}

// The service's registered command line; the prefix keeps it from one test to the next.
QString &registeredTaskScript() {
    static QString script = kDefaultTaskScript;
    return script;
}

// Wine's sc has no "config": the service is registered anew with the other command line.
bool registerTaskScript(const QString &script) {
    if (registeredTaskScript() == script) return true;
    QString binPath = quoted(kServiceProgram);
    if (script != kDefaultTaskScript) binPath += u" --task-script "_s + quoted(script);
    const QString sc = u"sc"_s;
    if (run({sc, u"delete"_s, kServiceName}) != 0) return false;
    if (run({sc, u"create"_s, kServiceName, u"binPath="_s, binPath}) != 0) return false;
    registeredTaskScript() = script;
    return true;
}

// What VantrelService gives PowerShell before the task's arguments.
QString taskCommandHead(const QString &taskScript) {
    return quoted(kPowerShell) + u" -NoProfile -ExecutionPolicy RemoteSigned -File "_s + quoted(taskScript) + u' ';
}

QString lastState(const QList<ServiceState> &states) {
    return states.isEmpty() ? QString() : states.last().state;
}

}  // namespace

QString powerShellFile(const QString &name) {
    return kPowerShellDirectory + u'\\' + name;
}

WineServiceHost::WineServiceHost() {
    for (const char *name : {"command_lines.txt", "ended.txt", "child_ended.txt", "exit_code.txt", "delay_ms.txt", "spawn_child"})
        removeFile(powerShellFile(QString::fromLatin1(name)));
    removeFile(kServiceLogPath);
}

WineServiceHost::~WineServiceHost() {
    setTunnel(std::nullopt);
    if (_mayRun) stop();
}

void WineServiceHost::setTunnel(const std::optional<QByteArray> &uapiAnswer) {
    if (!uapiAnswer) {
        if (_tunnelPipe) _tunnelPipe->kill();
        if (_tunnelPipe) _tunnelPipe->waitForFinished(10000);
        _tunnelPipe.reset();
        return;
    }
    writeFile(kTestDirectory + u"\\uapi_answer.txt"_s, *uapiAnswer);
    if (_tunnelPipe) return;
    const QString ready = kTestDirectory + u"\\uapi_ready.txt"_s;
    removeFile(ready);
    _tunnelPipe = std::make_unique<QProcess>();
    _tunnelPipe->setStandardOutputFile(qEnvironmentVariable("WINE_LOG"), QIODevice::Append);
    _tunnelPipe->setStandardErrorFile(qEnvironmentVariable("WINE_LOG"), QIODevice::Append);
    _tunnelPipe->start(qEnvironmentVariable("VANTREL_WINE"), {kTestDirectory + u"\\uapi_pipe_double.exe"_s});
    if (!waitUntilContains([&] { return fileText(nativePath(ready)); }, u"ready"_s, 30000)) ADD_FAILURE() << "the tunnel pipe is not up";
}

bool WineServiceHost::start(const std::optional<QString> &taskScript) {
    _taskScript = taskScript.value_or(kDefaultTaskScript);
    if (!registerTaskScript(_taskScript)) return false;
    const qsizetype logStart = serviceLog().size();
    _mayRun = true;
    if (lastState(controlService(u"start"_s)) != u"running"_s) return false;
    const QDeadlineTimer deadline(kListenWaitMs);
    while (!deadline.hasExpired()) {
        const QString log = serviceLog().mid(logStart);
        if (log.contains(kListening)) return true;
        if (log.contains(kBindFailed)) return false;
        QThread::msleep(10);
    }
    return false;
}

int WineServiceHost::stop() {
    _stopStates = controlService(u"stop"_s);
    if (lastState(_stopStates) != u"stopped"_s) return -1;
    _mayRun = false;
    return _stopStates.last().exitCode;
}

bool WineServiceHost::running() {
    return lastState(controlService(u"query"_s)) == u"running"_s;
}

QString WineServiceHost::nativePath(const QString &windowsPath) const {
    return wine::nativePath(windowsPath);
}

QString WineServiceHost::directoryPath() const {
    return u"C:\\ProgramData"_s;
}

void WineServiceHost::setTaskExitCode(int code) {
    writeFile(powerShellFile(u"exit_code.txt"_s), QByteArray::number(code));
}

void WineServiceHost::setTaskDelaySeconds(double seconds) {
    writeFile(powerShellFile(u"delay_ms.txt"_s), QByteArray::number(qRound(seconds * 1000)));
}

QStringList WineServiceHost::taskCommandLines() const {
    return fileText(nativePath(powerShellFile(u"command_lines.txt"_s))).split(u'\n', Qt::SkipEmptyParts);
}

// What follows the script in each command line; a line not of the expected form whole.
QStringList WineServiceHost::taskCalls() const {
    const QString head = taskCommandHead(_taskScript);
    QStringList calls;
    for (const QString &line : taskCommandLines()) calls.append(line.startsWith(head) ? line.mid(head.size()) : line);
    return calls;
}

std::optional<QByteArray> WineServiceHost::exchangeAs(Asker asker, const QByteArray &request, int timeoutMs) {
    if (asker == Asker::Unidentified) return exchange(request, timeoutMs);
    if (asker != Asker::Administrator) return std::nullopt;
    // Each exchange has files of its own: exchanges may overlap.
    static std::atomic<int> exchanges = 0;
    const QString name = u"exchange-%1"_s.arg(++exchanges);
    const QString requestFile = kTestDirectory + u'\\' + name + u".request"_s;
    const QString replyFile = kTestDirectory + u'\\' + name + u".reply"_s;
    writeFile(requestFile, request);
    // Wine itself takes its time to start the program: the reply's wait starts in it.
    run({kTestDirectory + u"\\local_request_probe.exe"_s, replyFile, requestFile, QString::number(timeoutMs)}, timeoutMs + 60000);
    QFile reply(nativePath(replyFile));
    return reply.open(QIODevice::ReadOnly) ? reply.readAll() : QByteArray();
}

void WineServiceHost::handTo(const QString &windowsPath, Asker asker) {
    // Wine names the owner of a file its one user when the file is the server's own user's
    // (root's here), and an anonymous user otherwise.
    const uid_t uid = asker == Asker::Administrator ? 0 : asker == Asker::User ? 65534 : 65533;
    if (::chown(nativePath(windowsPath).toUtf8().constData(), uid, uid) != 0) ::abort();
}

const ServiceHostKind kWineServiceHost{"Wine", [] { return std::unique_ptr<ServiceHost>(std::make_unique<WineServiceHost>()); }};

}  // namespace vantrel::test::wine
