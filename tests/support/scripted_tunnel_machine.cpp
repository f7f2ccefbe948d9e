/*
 * Hooks one answerWith rule into the runner, so recognized commands get scripted answers from the
 * public settings and the rest fall to later rules or fallback. Per-call lists are read through
 * private counters, the last entry repeating. commands() rereads the runner's log and collapses
 * known commands into markers. backendLogLines reads the backend log from the test drive.
 */
#include "tests/support/scripted_tunnel_machine.h"

#include "app/backend/backend_scripts.h"
#include "app/backend/runtime_status_scripts.h"
#include "platform/windows_path.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <numeric>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

// An unreadable fixture file yields an empty string.
QString fixture(const QString &name) {
    QFile file(QString::fromUtf8(VANTREL_FIXTURES_DIR "/backend/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ProcessResult serviceAnswer(ScriptedTunnelMachine::Service service) {
    switch (service) {
    case ScriptedTunnelMachine::Service::Running:
        return ProcessResult::exited(0, fixture(u"sc_queryex_running.txt"_s));
    case ScriptedTunnelMachine::Service::Stopped:
        return ProcessResult::exited(0, fixture(u"sc_query_stopped.txt"_s));
    case ScriptedTunnelMachine::Service::Missing:
        break;
    }
    return ProcessResult::exited(1060, fixture(u"sc_query_missing.txt"_s));
}

template <typename T>
const T &nth(const QList<T> &answers, int index) {
    // Clamps the index: with two answers, calls 0, 1, 2 and 3 use entries 0, 1, 1 and 1. The list
    // must hold at least one answer.
    return answers[std::min<qsizetype>(index, answers.size() - 1)];
}

// The script text exactly as the app fills it in for its tunnel.
QString filled(const char *script) {
    // Both placeholder spellings are replaced, so the text equals what the app passes to
    // powershell.
    return QString::fromUtf8(script)
        .replace(u"__TUNNEL__"_s, u"CorlixDev1"_s)
        .replace(u"__SERVICE__"_s, u"WireGuardTunnel$CorlixDev1"_s)
        .replace(u"__TUN__"_s, u"CorlixDev1"_s)
        .replace(u"__SVC__"_s, u"WireGuardTunnel$CorlixDev1"_s);
}

bool isScript(const ProcessRequest &request, const char *script) {
    // Only an exact match of the last argument with the filled script counts.
    return request.program == u"powershell"_s && request.arguments.value(request.arguments.size() - 1) == filled(script);
}

QString dumpWithHandshake(bool fresh) {
    // A fresh dump has a handshake 5 s before now with 4096 and 1024 bytes of traffic; otherwise
    // the handshake is 0 and traffic 0.
    const qint64 handshake = fresh ? QDateTime::currentSecsSinceEpoch() - 5 : 0;
    return u"cHJpdg==\tcHVi\t51820\toff\ncGVlcg==\t(none)\t192.0.2.10:51820\t0.0.0.0/0\t%1\t%2\t%3\t25\n"_s.arg(handshake)
        .arg(fresh ? 4096 : 0)
        .arg(fresh ? 1024 : 0);
}

}  // namespace

QCoro::Task<> RecordingClock::sleep(std::chrono::milliseconds duration) {
    waits << duration;
    co_return;
}

std::chrono::milliseconds RecordingClock::now() const {
    // Sleeps of 1 s and 500 ms make now() 1500 ms.
    return std::accumulate(waits.begin(), waits.end(), std::chrono::milliseconds(0));
}

ScriptedTunnelMachine::ScriptedTunnelMachine(ScriptedProcessRunner &runner) : _runner(runner) {
    // The rule captures this, so the machine must outlive the runner's use of it.
    runner.answerWith([this](const ProcessRequest &request) { return answer(request); });
}

std::optional<ProcessResult> ScriptedTunnelMachine::answer(const ProcessRequest &request) {
    const QString line = request.commandLine();
    if (line == u"whoami /groups"_s) {
        return ProcessResult::exited(0, elevated ? u"Mandatory Label\\High Mandatory Level Label S-1-16-12288\r\n"_s
                                                 : u"Mandatory Label\\Medium Mandatory Level Label S-1-16-8192\r\n"_s);
    }
    if (line.startsWith(u"sc queryex "_s)) return serviceAnswer(nth(queryex, _queryexCalls++));
    if (line.startsWith(u"sc query "_s)) return serviceAnswer(statusService);
    if (isScript(request, runtime_scripts::kAdapterScript)) return ProcessResult::exited(0, otherAdapters.join(u"\r\n"_s));
    if (isScript(request, runtime_scripts::kServiceScript)) return ProcessResult::exited(0, otherServices.join(u"\r\n"_s));
    if (isScript(request, runtime_scripts::kRouteScript)) return ProcessResult::exited(0, u"Ethernet\r\n"_s);
    if (isScript(request, backend_scripts::kAdapterStateScript)) return ProcessResult::exited(0, nth(adapterStates, _adapterCalls++));
    if (isScript(request, backend_scripts::kServicePidScript)) return ProcessResult::exited(0, servicePid + u"\r\n"_s);
    if (line.contains(u"wg.exe show CorlixDev1 dump"_s)) {
        // The counter advances even when the service is not running. With handshakeFromDump 2,
        // calls 0 and 1 show no handshake and later ones a fresh one; -1 never does.
        const int call = _dumpCalls++;
        if (statusService != Service::Running) return ProcessResult::exited(1, {}, u"Unable to access interface: No such file"_s);
        return ProcessResult::exited(0, dumpWithHandshake(handshakeFromDump >= 0 && call >= handshakeFromDump));
    }
    // nullopt passes the command to the runner's next rule.
    return std::nullopt;
}

QStringList ScriptedTunnelMachine::commands() const {
    QStringList lines;
    int skip = 0;
    for (const ProcessRequest &request : _runner.requests()) {
        if (skip > 0) {
            --skip;
            continue;
        }
        const QString line = request.commandLine();
        if (line.startsWith(u"sc query "_s)) {
            lines << u"<status>"_s;
            // A status query is five commands starting with sc query: the marker stands for the
            // first and the next four are skipped.
            skip = 4;
        } else if (isScript(request, backend_scripts::kAdapterStateScript)) {
            lines << u"<adapter-state>"_s;
        } else if (isScript(request, backend_scripts::kServicePidScript)) {
            lines << u"<service-pid>"_s;
        } else {
            lines << line;
        }
    }
    return lines;
}

QStringList backendLogLines() {
    // Matches a bracketed time with 3 or 6 fraction digits; lines without one are kept behind a
    // marker so a test notices them.
    static const QRegularExpression stamp(u"^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?\\] "_s);
    static const QRegularExpression summary(u"service=\\w+, interface=\\w+, handshake=.*, primaryRoute=\\S+"_s);
    QFile file(nativePath(u"C:\\ProgramData\\Corlix\\backend.log"_s));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const auto match = stamp.match(line);
        lines << (match.hasMatch() ? line.mid(match.capturedLength()).replace(summary, u"<describe>"_s) : u"NO TIME STAMP: "_s + line);
    }
    return lines;
}

}  // namespace vantrel::test
