#pragma once
// What the screens' state objects take from outside the stores: time and the tunnel
// backend. The product uses the real ones; tests hand in a manual clock and a scripted
// backend. Copied into every state object that needs it.

#include "app/backend/vpn_backend.h"
#include "app/shell/screen_clock.h"

#include <functional>
#include <memory>

namespace vantrel {

struct AppEnvironment {
    std::shared_ptr<ScreenClock> clock = ScreenClock::system();
    std::function<std::unique_ptr<VpnBackend>()> createVpnBackend = &VpnBackend::createDefault;
};

}  // namespace vantrel
