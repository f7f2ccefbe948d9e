#pragma once
// What both runners show in the notification area for the VPN state the app tells through
// the engine interface (VantrelVpnState): the icon's tip, UTF-8, and which of the two icon
// variants, the one for a VPN that is on or the one for every other phase. Plain C++, so
// the Win32 runner shares it.

#include <string>

namespace vantrel::runner {

enum class TrayIconVariant { VpnOn, VpnOff };

struct TrayState {
    std::string tip;
    TrayIconVariant icon = TrayIconVariant::VpnOff;

    bool operator==(const TrayState &) const = default;
};

// A phase the interface does not know reads as off; a null title as none.
TrayState trayStateFor(int phase, const char *serverTitle);

}  // namespace vantrel::runner
