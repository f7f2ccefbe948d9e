/*
 * Registers route and unicast address change notifications for both IP families with this object
 * as their context; the callbacks drop initial notifications, non-default routes and the tunnel's
 * own adapter, then call report, which runs the stored change function. start succeeds when either
 * registration does; stop cancels whichever was registered and nulls both handles, so the
 * destructor's second call does nothing.
 */
#include "service/win32/win32_network_watch.h"

#include "platform/host/win32_text.h"
#include "platform/product_constants.h"

// winsock2.h and ws2ipdef.h first: the IP helper headers use their types.
#include <winsock2.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>
#include <netioapi.h>

namespace vantrel::service {
namespace {

bool isTunnelAdapter(const NET_LUID &luid) {
    wchar_t alias[NDIS_IF_MAX_STRING_SIZE + 1] = {};
    // An adapter whose alias cannot be read is not taken for the tunnel, so its changes count.
    if (ConvertInterfaceLuidToAlias(&luid, alias, NDIS_IF_MAX_STRING_SIZE + 1) != NO_ERROR) return false;
    return std::wstring(alias) == host::wideFromUtf8(product::kTunnelName);
}

void CALLBACK routeChanged(PVOID context, PMIB_IPFORWARD_ROW2 row, MIB_NOTIFICATION_TYPE type) {
    // Initial notifications are not asked for at registration, and any that come are dropped, as
    // are calls without a row.
    if (type == MibInitialNotification || !row) return;
    if (row->DestinationPrefix.PrefixLength != 0 || isTunnelAdapter(row->InterfaceLuid)) return;
    static_cast<const Win32NetworkWatch *>(context)->report();
}

void CALLBACK addressChanged(PVOID context, PMIB_UNICASTIPADDRESS_ROW row, MIB_NOTIFICATION_TYPE type) {
    if (type == MibInitialNotification || !row) return;
    if (isTunnelAdapter(row->InterfaceLuid)) return;
    static_cast<const Win32NetworkWatch *>(context)->report();
}

}  // namespace

Win32NetworkWatch::Win32NetworkWatch(std::function<void()> changed) : _changed(std::move(changed)) {}

Win32NetworkWatch::~Win32NetworkWatch() {
    stop();
}

bool Win32NetworkWatch::start() {
    const bool routes = NotifyRouteChange2(AF_UNSPEC, routeChanged, this, FALSE, &_routes) == NO_ERROR;
    // A failed registration leaves no handle, so stop never cancels it.
    if (!routes) _routes = nullptr;
    const bool addresses = NotifyUnicastIpAddressChange(AF_UNSPEC, addressChanged, this, FALSE, &_addresses) == NO_ERROR;
    if (!addresses) _addresses = nullptr;
    return routes || addresses;
}

// CancelMibChangeNotify2 returns once no callback runs any more.
void Win32NetworkWatch::stop() {
    if (_routes) CancelMibChangeNotify2(_routes);
    if (_addresses) CancelMibChangeNotify2(_addresses);
    _routes = _addresses = nullptr;
}

}  // namespace vantrel::service
