// Which netlink route messages the Linux host counts as a change of the network: default
// routes of the main table and addresses, never the tunnel's own, even once its interface
// is gone.

#include "service/linux/linux_network_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace vantrel::service {
namespace {

// One netlink message: header, the family's fixed part, then attributes.
class Message {
public:
    Message(std::uint16_t type, const void *fixed, std::size_t size) : _bytes(NLMSG_SPACE(size)) {
        auto *header = reinterpret_cast<nlmsghdr *>(_bytes.data());
        header->nlmsg_type = type;
        std::memcpy(NLMSG_DATA(header), fixed, size);
        header->nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
    }
    Message &attribute(std::uint16_t type, const void *data, std::size_t size) {
        const std::size_t at = NLMSG_ALIGN(header()->nlmsg_len);
        _bytes.resize(at + RTA_SPACE(size));
        auto *attribute = reinterpret_cast<rtattr *>(_bytes.data() + at);
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        std::memcpy(RTA_DATA(attribute), data, size);
        header()->nlmsg_len = static_cast<std::uint32_t>(at + RTA_SPACE(size));
        return *this;
    }
    const std::vector<char> &bytes() const { return _bytes; }

private:
    nlmsghdr *header() { return reinterpret_cast<nlmsghdr *>(_bytes.data()); }
    std::vector<char> _bytes;
};

Message route(std::uint16_t type, unsigned char family, unsigned char prefix, int device, unsigned char table = RT_TABLE_MAIN) {
    rtmsg fixed{};
    fixed.rtm_family = family;
    fixed.rtm_dst_len = prefix;
    fixed.rtm_table = table;
    fixed.rtm_type = RTN_UNICAST;
    Message message(type, &fixed, sizeof fixed);
    message.attribute(RTA_OIF, &device, sizeof device);
    return message;
}

Message address(std::uint16_t type, unsigned char family, int device, const char *label = nullptr) {
    ifaddrmsg fixed{};
    fixed.ifa_family = family;
    fixed.ifa_index = static_cast<std::uint32_t>(device);
    Message message(type, &fixed, sizeof fixed);
    if (label) message.attribute(IFA_LABEL, label, std::strlen(label) + 1);
    return message;
}

TEST(NetworkWatchTest, DefaultRoutesAndAddressesChangeTheNetworkButNotTheTunnels) {
    std::map<int, std::string> interfaces{{2, "eth0"}, {7, "CorlixDev1"}};
    TunnelInterfaces tunnel("CorlixDev1", [&](int index) { return interfaces.count(index) ? interfaces.at(index) : std::string(); });
    const unsigned policyTable = 200;
    struct Case {
        const char *name;
        Message message;
        bool change;
        std::function<void()> before = [] {};
    };
    const std::vector<Case> cases{
        {"default route added", route(RTM_NEWROUTE, AF_INET, 0, 2), true},
        {"IPv6 default route removed", route(RTM_DELROUTE, AF_INET6, 0, 2), true},
        {"default route through the tunnel", route(RTM_NEWROUTE, AF_INET, 0, 7), false},
        {"the tunnel's half of the address space", route(RTM_NEWROUTE, AF_INET, 1, 7), false},
        {"the endpoint's host route", route(RTM_NEWROUTE, AF_INET, 32, 2), false},
        {"a default route of another table", route(RTM_NEWROUTE, AF_INET, 0, 2, RT_TABLE_UNSPEC).attribute(RTA_TABLE, &policyTable, 4),
         false},
        {"address added", address(RTM_NEWADDR, AF_INET, 2), true},
        {"the tunnel's address", address(RTM_NEWADDR, AF_INET6, 7), false},
        {"the tunnel's address by its label, its interface gone", address(RTM_DELADDR, AF_INET, 8, "CorlixDev1"), false,
         [&] { interfaces.erase(7); }},
        {"an address of the tunnel's interface once gone", address(RTM_DELADDR, AF_INET6, 7), false},
        {"an address of an interface gone unseen", address(RTM_DELADDR, AF_INET6, 9), true},
        {"the tunnel's old index now another interface", address(RTM_NEWADDR, AF_INET, 7), true, [&] { interfaces[7] = "eth1"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        EXPECT_EQ(holdsNetworkChange(c.message.bytes().data(), c.message.bytes().size(), tunnel), c.change);
    }

    // Several messages in one read: one change among them is enough.
    std::vector<char> batch = route(RTM_NEWROUTE, AF_INET, 1, 7).bytes();
    const std::vector<char> added = address(RTM_NEWADDR, AF_INET, 2).bytes();
    batch.insert(batch.end(), added.begin(), added.end());
    EXPECT_TRUE(holdsNetworkChange(batch.data(), batch.size(), tunnel));
}

}  // namespace
}  // namespace vantrel::service
