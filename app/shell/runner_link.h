#pragma once
// What the app knows of the runner that hosts it (corlix) and what it tells it. The engine
// fills in the link of its process when it is created, from the runner's project; the
// product's AppEnvironment takes that one, tests make their own.

#include "app/shell/vpn_state_publisher.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vantrel {

struct RunnerLink {
    // Started by the system at log-on: the runner's arguments hold "--background", the flag
    // the autostart entry passes (found the way the runner finds it, as a part of any
    // argument).
    bool startedBySystem = false;
    // The runner's program file, the one the autostart entry starts.
    QString program;
    // Where the VPN state goes for the runner's tray.
    VpnStatePublisher vpnState;

    static bool startedBySystemWith(const QStringList &runnerArguments);
    // The link of this process: not started by the system, this program, nobody listening,
    // until an engine fills it in.
    static std::shared_ptr<RunnerLink> forThisProcess();
};

}  // namespace vantrel
