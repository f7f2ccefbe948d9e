#include "tests/support/scripted_tunnel_machine.h"

#include "app/backend/backend_scripts.h"
#include "app/backend/runtime_status_scripts.h"
#include "platform/windows_path.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

namespace vantrel::test {
namespace {

QString fixture(const QString &name) {
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/backend/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ProcessResult serviceAnswer(ScriptedTunnelMachine::Service service) {
    switch (service) {
    case ScriptedTunnelMachine::Service::Running:
        return ProcessResult::exited(0, fixture(QStringLiteral("sc_queryex_running.txt")));
    case ScriptedTunnelMachine::Service::Stopped:
        return ProcessResult::exited(0, fixture(QStringLiteral("sc_query_stopped.txt")));
    case ScriptedTunnelMachine::Service::Missing:
        break;
    }
    return ProcessResult::exited(1060, fixture(QStringLiteral("sc_query_missing.txt")));
}

template <typename T>
const T &nth(const QList<T> &answers, int index) {
    return answers[std::min<qsizetype>(index, answers.size() - 1)];
}

// The script text exactly as the app fills it in for its tunnel.
QString filled(const char *script) {
    return QString::fromUtf8(script)
        .replace(QStringLiteral("__TUNNEL__"), QStringLiteral("CorlixDev1"))
        .replace(QStringLiteral("__SERVICE__"), QStringLiteral("WireGuardTunnel$CorlixDev1"))
        .replace(QStringLiteral("__TUN__"), QStringLiteral("CorlixDev1"))
        .replace(QStringLiteral("__SVC__"), QStringLiteral("WireGuardTunnel$CorlixDev1"));
}

bool isScript(const ProcessRequest &request, const char *script) {
    return request.program == QStringLiteral("powershell") && request.arguments.value(request.arguments.size() - 1) == filled(script);
}

QString dumpWithHandshake(bool fresh) {
    const qint64 handshake = fresh ? QDateTime::currentSecsSinceEpoch() - 5 : 0;
    return QStringLiteral("cHJpdg==\tcHVi\t51820\toff\ncGVlcg==\t(none)\t192.0.2.10:51820\t0.0.0.0/0\t%1\t%2\t%3\t25\n")
        .arg(handshake)
        .arg(fresh ? 4096 : 0)
        .arg(fresh ? 1024 : 0);
}

}  // namespace

QCoro::Task<> RecordingClock::sleep(std::chrono::milliseconds duration) {
    waits << duration;
    co_return;
}

ScriptedTunnelMachine::ScriptedTunnelMachine(ScriptedProcessRunner &runner) : _runner(runner) {
    runner.answerWith([this](const ProcessRequest &request) { return answer(request); });
}

std::optional<ProcessResult> ScriptedTunnelMachine::answer(const ProcessRequest &request) {
    const QString line = request.commandLine();
    if (line == QStringLiteral("whoami /groups")) {
        return ProcessResult::exited(0, elevated ? QStringLiteral("Mandatory Label\\High Mandatory Level Label S-1-16-12288\r\n")
                                                 : QStringLiteral("Mandatory Label\\Medium Mandatory Level Label S-1-16-8192\r\n"));
    }
    if (line.startsWith(QStringLiteral("sc queryex "))) return serviceAnswer(nth(queryex, _queryexCalls++));
    if (line.startsWith(QStringLiteral("sc query "))) return serviceAnswer(statusService);
    if (isScript(request, runtime_scripts::kAdapterScript)) return ProcessResult::exited(0, otherAdapters.join(QStringLiteral("\r\n")));
    if (isScript(request, runtime_scripts::kServiceScript)) return ProcessResult::exited(0, otherServices.join(QStringLiteral("\r\n")));
    if (isScript(request, runtime_scripts::kRouteScript)) return ProcessResult::exited(0, QStringLiteral("Ethernet\r\n"));
    if (isScript(request, backend_scripts::kAdapterStateScript)) return ProcessResult::exited(0, nth(adapterStates, _adapterCalls++));
    if (isScript(request, backend_scripts::kServicePidScript)) return ProcessResult::exited(0, servicePid + QStringLiteral("\r\n"));
    if (line.contains(QStringLiteral("wg.exe show CorlixDev1 dump"))) {
        const int call = _dumpCalls++;
        if (statusService != Service::Running)
            return ProcessResult::exited(1, {}, QStringLiteral("Unable to access interface: No such file"));
        return ProcessResult::exited(0, dumpWithHandshake(handshakeFromDump >= 0 && call >= handshakeFromDump));
    }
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
        if (line.startsWith(QStringLiteral("sc query "))) {
            lines << QStringLiteral("<status>");
            skip = 4;
        } else if (isScript(request, backend_scripts::kAdapterStateScript)) {
            lines << QStringLiteral("<adapter-state>");
        } else if (isScript(request, backend_scripts::kServicePidScript)) {
            lines << QStringLiteral("<service-pid>");
        } else {
            lines << line;
        }
    }
    return lines;
}

QStringList backendLogLines() {
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?\\] "));
    static const QRegularExpression summary(QStringLiteral("service=\\w+, interface=\\w+, handshake=.*, primaryRoute=\\S+"));
    QFile file(nativePath(QStringLiteral("C:\\ProgramData\\Corlix\\backend.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = stamp.match(line);
        lines << (match.hasMatch() ? line.mid(match.capturedLength()).replace(summary, QStringLiteral("<describe>"))
                                   : QStringLiteral("NO TIME STAMP: ") + line);
    }
    return lines;
}

}  // namespace vantrel::test
