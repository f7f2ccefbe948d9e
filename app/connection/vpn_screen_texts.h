#pragma once
// What the VPN screen shows for a state of the connection: the button's label and icon and
// whether it can be pressed, the status headline and hint, the line that says leak
// protection is in force, the server card and the line under the social-only switch. Pure,
// so every state is checked in a table. While a dead tunnel is mended, the headline and hint
// follow the mending and the button, which stops it, reads as for a connected tunnel and
// stays pressable.

#include "app/servers/server_location.h"

#include <QString>

namespace vantrel {

struct VpnScreenInputs {
    bool connected = false;
    bool busy = false;
    bool locked = false;  // busy or cooling down
    QString busyLabel;
    QString statusDetail;
    bool wireGuardInstalled = true;
    ServerLocation server;
    bool socialOnlyEnabled = false;
    QString socialOnlyAppTitles;  // joined by ", "; empty when none is chosen
    bool leakProtected = false;   // the running configuration blocks untunnelled traffic
    bool reconnecting = false;    // a dead tunnel is being mended: the button stops that
};

struct VpnScreenTexts {
    QString buttonLabel;
    QString buttonIcon;  // "spinner", "pause" or "play"
    bool buttonEnabled = false;
    QString headline;
    QString hint;  // empty when there is nothing to say
    QString serverTitle;
    QString serverSubtitle;
    QString socialOnlyLine;
    QString protectionLine;  // empty unless connected with leak protection in force

    bool operator==(const VpnScreenTexts &) const = default;
};

VpnScreenTexts vpnScreenTexts(const VpnScreenInputs &inputs);

}  // namespace vantrel
