/*
 * Implements the edge control interface by running the wg command-line tool. Keys are generated
 * and derived through it, peers are added to or removed from a slot's interface, and handshake
 * times are parsed from its output. Every call goes through runWg, which turns a non-zero exit
 * into an EdgeError.
 */
#include "edge_control.h"

#include "command.h"
#include "reply.h"

#include <sstream>

namespace vantrel::devstack {
namespace {

std::string runWg(const std::vector<std::string> &arguments, const std::string &input = {}) {
    std::vector<std::string> command{"wg"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CommandResult result = runCommand(command, input);
    if (result.exitCode != 0) {
        std::string line;
        for (const auto &argument : arguments) line += " " + argument;
        // The message repeats the arguments and quotes standard error, or standard output when the
        // tool wrote nothing to standard error.
        throw EdgeError("wg" + line + " failed: " + trimmed(result.err.empty() ? result.out : result.err));
    }
    return trimmed(result.out);
}

}  // namespace

KeyPair WgEdgeControl::generateKeyPair() {
    KeyPair pair;
    pair.privateKey = runWg({"genkey"});
    // The public key is derived by piping the private key into wg pubkey on standard input, so the
    // private key never appears in an argument list.
    pair.publicKey = runWg({"pubkey"}, pair.privateKey + "\n");
    return pair;
}

void WgEdgeControl::addPeer(const EdgeSlot &slot, const std::string &publicKey, const std::string &address) {
    // The /32 mask limits the peer's allowed IPs to its single address.
    runWg({"set", slot.interfaceName, "peer", publicKey, "allowed-ips", address + "/32"});
}

void WgEdgeControl::removePeer(const EdgeSlot &slot, const std::string &publicKey) {
    runWg({"set", slot.interfaceName, "peer", publicKey, "remove"});
}

std::map<std::string, long long> WgEdgeControl::latestHandshakes(const EdgeSlot &slot) {
    std::map<std::string, long long> handshakes;
    std::istringstream lines(runWg({"show", slot.interfaceName, "latest-handshakes"}));
    std::string key;
    long long seconds = 0;
    while (lines >> key >> seconds) handshakes[key] = seconds;
    return handshakes;
}

}  // namespace vantrel::devstack
