#pragma once
// Reads what `wg.exe show <tunnel> dump` printed: the first line describes the interface,
// every further line one peer (TAB-separated public key, preshared key, endpoint, allowed
// IPs, latest handshake, bytes received, bytes sent, keep-alive). Lines of `wg show all
// dump` carry the interface name first and are read with the fields shifted by one.

#include <QString>

#include <optional>

namespace vantrel {

struct WireGuardDumpReading {
    bool interfacePresent = false;
    std::optional<QString> runtimeEndpoint;  // of the first peer that has one
    std::optional<qint64> latestHandshake;   // newest handshake, seconds since the epoch; none when not positive
    qint64 rxBytes = 0;                      // counters of the peer with the newest handshake
    qint64 txBytes = 0;
};

// `output` is standard output, a line feed and standard error, trimmed, of a run that
// exited with 0. Empty output means there is no such interface.
WireGuardDumpReading parseWireGuardDump(const QString &output, const QString &tunnelName);

}  // namespace vantrel
