#pragma once
// A scripted Windows machine for command-exact tests of the tunnel backend: answers whoami,
// sc, wireguard.exe, wg.exe and the PowerShell scripts from a few settings (successive
// answers are consumed in order, the last one repeats), keeps the backend's deliberate
// waits instead of sleeping, and reads backend.log back.

#include "app/backend/backend_clock.h"
#include "tests/support/scripted_process_runner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace vantrel::test {

using namespace Qt::StringLiterals;

// Returns at once and keeps each requested wait; its time is the sum of the waits.
class RecordingClock final : public BackendClock {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    std::chrono::milliseconds now() const override;
    QList<std::chrono::milliseconds> waits;
};

class ScriptedTunnelMachine {
public:
    enum class Service { Missing, Stopped, Running };

    explicit ScriptedTunnelMachine(ScriptedProcessRunner &runner);

    bool elevated = true;
    // sc queryex, one answer per call.
    QList<Service> queryex{Service::Missing};
    // What the runtime status sees: sc query, other VPNs, the dump of wg.exe (a fresh
    // handshake with traffic from the call given on; -1: never).
    Service statusService = Service::Running;
    QStringList otherAdapters;
    QStringList otherServices;
    int handshakeFromDump = 0;
    // The adapter-state script, one answer per call.
    QStringList adapterStates{u"adapter=missing\r\nroute=missing\r\nip=missing"_s};
    QString servicePid = u"4242"_s;

    // The commands run, with each runtime-status query (five commands) shown as
    // "<status>" and the two backend scripts as "<adapter-state>" and "<service-pid>".
    QStringList commands() const;

    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();

private:
    std::optional<ProcessResult> answer(const ProcessRequest &request);
    ScriptedProcessRunner &_runner;
    int _queryexCalls = 0;
    int _adapterCalls = 0;
    int _dumpCalls = 0;
};

// The lines of backend.log without their time stamps, each runtime status summary
// ("service=..., interface=..., ...") replaced by "<describe>".
QStringList backendLogLines();

}  // namespace vantrel::test
