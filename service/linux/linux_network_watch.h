#pragma once
// Changes of the network on Linux, for the tunnel watch: a netlink route socket of the
// service's namespace reports every change of a default route (IPv4 or IPv6, main table)
// and of an address. Changes on the tunnel's own interface are not the network's: bringing
// the tunnel up or down does not count.

#include <atomic>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace vantrel::service {

// Which interface indexes are the tunnel's. An index that no longer resolves (the tunnel's
// interface went with its addresses) is the tunnel's when it was seen as the tunnel before.
class TunnelInterfaces {
public:
    TunnelInterfaces(std::string tunnelName, std::function<std::string(int index)> nameOf);
    bool isTunnel(int index, const std::string &label = {});

private:
    std::string _tunnelName;
    std::function<std::string(int)> _nameOf;
    std::set<int> _seen;
};

// True when the netlink messages in `buffer` hold a change of the network as above.
bool holdsNetworkChange(const char *buffer, std::size_t length, TunnelInterfaces &tunnel);

class LinuxNetworkWatch {
public:
    explicit LinuxNetworkWatch(std::function<void()> changed);
    ~LinuxNetworkWatch();
    LinuxNetworkWatch(const LinuxNetworkWatch &) = delete;
    LinuxNetworkWatch &operator=(const LinuxNetworkWatch &) = delete;

    // False when the netlink socket cannot be opened (then nothing is watched).
    bool start();
    void stop();

private:
    void run(int socket);

    std::function<void()> _changed;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

}  // namespace vantrel::service
