#pragma once
// The WireGuard side of issuing a configuration: key pairs and the edge's peer list.
// The real implementation runs `wg`; tests hand in a recording fake.

#include "stack_layout.h"

#include <map>
#include <stdexcept>
#include <string>

namespace vantrel::devstack {

struct KeyPair {
    std::string privateKey;
    std::string publicKey;
};

class EdgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EdgeControl {
public:
    virtual ~EdgeControl() = default;
    virtual KeyPair generateKeyPair() = 0;
    virtual void addPeer(const EdgeSlot &slot, const std::string &publicKey, const std::string &address) = 0;
    virtual void removePeer(const EdgeSlot &slot, const std::string &publicKey) = 0;
    // Public key -> seconds since the epoch of the last handshake (0 = never).
    virtual std::map<std::string, long long> latestHandshakes(const EdgeSlot &slot) = 0;
};

// Drives the edge's interfaces with `wg` in the caller's network namespace.
class WgEdgeControl final : public EdgeControl {
public:
    KeyPair generateKeyPair() override;
    void addPeer(const EdgeSlot &slot, const std::string &publicKey, const std::string &address) override;
    void removePeer(const EdgeSlot &slot, const std::string &publicKey) override;
    std::map<std::string, long long> latestHandshakes(const EdgeSlot &slot) override;
};

}  // namespace vantrel::devstack
