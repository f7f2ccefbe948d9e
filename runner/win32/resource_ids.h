// Resource identifiers shared by corlix.rc and the code (plain #define: windres reads it).
#pragma once

#define VANTREL_IDI_PROGRAM_ICON 101
// The tray icon while the VPN is on, and in every other phase.
#define VANTREL_IDI_TRAY_VPN_ON 102
#define VANTREL_IDI_TRAY_VPN_OFF 103
