#include "service/protocol/tunnel_watch.h"

#include <chrono>

namespace vantrel::service {
namespace {

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

TunnelWatch::TunnelWatch(TunnelReader &reader) : _reader(reader) {}

TunnelWatch::~TunnelWatch() {
    stop();
}

void TunnelWatch::start() {
    if (!_thread.joinable()) _thread = std::thread([this] { run(); });
}

void TunnelWatch::stop() {
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

TunnelHealthReport TunnelWatch::readNow() {
    const std::lock_guard lock(_mutex);
    return sampleLocked();
}

void TunnelWatch::noteNetworkChange() {
    {
        const std::lock_guard lock(_mutex);
        ++_networkChanges;
        _changed = true;
    }
    _wake.notify_all();
}

// Reads are short (bounded by kTunnelReadTimeoutMs), so they are made under the lock: the
// readings reach the tracker in the order they were taken.
TunnelHealthReport TunnelWatch::sampleLocked() {
    _tracker.record(_reader.read(), steadyMs(), unixSeconds());
    TunnelHealthReport report = _tracker.report();
    report.networkChanges = _networkChanges;
    return report;
}

void TunnelWatch::run() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        _changed = false;
        sampleLocked();
        _wake.wait_for(lock, std::chrono::milliseconds(kSampleIntervalMs), [this] { return _stopping || _changed; });
    }
}

}  // namespace vantrel::service
