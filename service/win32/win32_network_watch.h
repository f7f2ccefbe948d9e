#pragma once
// Changes of the network on Windows, for the tunnel watch: the IP helper's notifications of
// route changes (NotifyRouteChange2) and of unicast address changes
// (NotifyUnicastIpAddressChange). Only a default route (prefix length 0) and addresses
// count, and not those of the tunnel's own adapter, so bringing the tunnel up or down is no
// change of the network. The callbacks come on the system's threads.

#include <windows.h>

#include <functional>

namespace vantrel::service {

class Win32NetworkWatch {
public:
    explicit Win32NetworkWatch(std::function<void()> changed);
    ~Win32NetworkWatch();
    Win32NetworkWatch(const Win32NetworkWatch &) = delete;
    Win32NetworkWatch &operator=(const Win32NetworkWatch &) = delete;

    // False when neither notification could be registered.
    bool start();
    void stop();

    // What the callbacks call; public for them only.
    void report() const { _changed(); }

private:
    std::function<void()> _changed;
    HANDLE _routes = nullptr;
    HANDLE _addresses = nullptr;
};

}  // namespace vantrel::service
