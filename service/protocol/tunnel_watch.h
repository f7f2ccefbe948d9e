#pragma once
// The service's watch over the managed tunnel, the same on every host: a thread of its own
// reads the tunnel's counters every kSampleIntervalMs (one cheap read of WireGuard's
// configuration interface, no child process) and judges them (tunnel_health.h); a /health
// request reads once more, so its answer is never older than the request. A change of the
// network, reported by the host, is counted and read at once instead of at the next round.

#include "service/protocol/tunnel_health.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace vantrel::service {

inline constexpr int kSampleIntervalMs = 1000;

// The host's side: one read of the managed tunnel's counters.
class TunnelReader {
public:
    virtual ~TunnelReader() = default;
    // None when there is no tunnel, or its counters cannot be read. Must not block long: a
    // read that takes more than kTunnelReadTimeoutMs gives none.
    virtual std::optional<TunnelCounters> read() = 0;
};

inline constexpr int kTunnelReadTimeoutMs = 500;

class TunnelWatch {
public:
    explicit TunnelWatch(TunnelReader &reader);
    ~TunnelWatch();
    TunnelWatch(const TunnelWatch &) = delete;
    TunnelWatch &operator=(const TunnelWatch &) = delete;

    // Starts the sampling thread; stop() (or the destructor) ends it.
    void start();
    void stop();

    // A fresh reading, judged with the readings before it.
    TunnelHealthReport readNow();
    // A change of the default route or of the machine's addresses. Any thread may call it.
    void noteNetworkChange();

private:
    void run();
    TunnelHealthReport sampleLocked();

    TunnelReader &_reader;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    bool _changed = false;  // a network change not yet read
    std::uint64_t _networkChanges = 0;
    TunnelHealthTracker _tracker;
    std::thread _thread;
};

}  // namespace vantrel::service
