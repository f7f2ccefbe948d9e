#pragma once
// What the screens' state objects take from outside the stores: time, the tunnel backend
// and the runner that hosts the app. The product uses the real ones; tests hand in a manual
// clock, a scripted backend and a link of their own. Copied into every state object that
// needs it.

#include "app/backend/vpn_backend.h"
#include "app/shell/runner_link.h"
#include "app/shell/screen_clock.h"

#include <functional>
#include <memory>

namespace vantrel {

struct AppEnvironment {
    std::shared_ptr<ScreenClock> clock = ScreenClock::system();
    std::function<std::unique_ptr<VpnBackend>()> createVpnBackend = &VpnBackend::createDefault;
    std::shared_ptr<RunnerLink> runner = RunnerLink::forThisProcess();
};

}  // namespace vantrel
