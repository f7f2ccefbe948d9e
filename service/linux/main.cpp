// VantrelService on Linux: a foreground daemon standing in for the Windows service. The
// main thread plays the service main (waits for a stop, then gives the listener 5 s); the
// listener thread serves the loopback protocol; the tunnel watch reads the tunnel every few
// seconds and the network watch tells it of changes. SIGTERM, SIGINT and SIGHUP stop it.

#include "service/linux/linux_listener.h"
#include "service/linux/linux_network_watch.h"
#include "service/linux/linux_service_host.h"
#include "service/protocol/service_options.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr auto kListenerStopWait = std::chrono::milliseconds(5000);

std::string executablePath() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

std::string taskScriptPath(int argc, char **argv) {
    const std::string defaultPath = vantrel::service::scriptBesideExecutable(executablePath(), std::string("/tools/vantrel_vpn_task.sh"));
    return vantrel::service::taskScriptFromArguments(defaultPath, std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace

int main(int argc, char **argv) {
    using namespace vantrel::service;

    // Stop signals are taken by sigwait below; every thread inherits the blocked set.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, signal);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    LinuxServiceHost host(taskScriptPath(argc, argv));
    host.tunnelWatch().start();
    LinuxNetworkWatch network([&host] { host.tunnelWatch().noteNetworkChange(); });
    network.start();
    ListenerControl control;
    std::promise<void> listenerDone;
    auto listenerEnded = listenerDone.get_future();
    std::thread listener([&] {
        runListener(host, host.taskScriptPath(), control);
        listenerDone.set_value();
    });

    int received = 0;
    ::sigwait(&stopSignals, &received);
    control.requestStop();
    network.stop();
    host.tunnelWatch().stop();
    // A running task is not interrupted; past the wait the process ends without it.
    if (listenerEnded.wait_for(kListenerStopWait) == std::future_status::ready) {
        listener.join();
        return 0;
    }
    listener.detach();
    std::fflush(nullptr);
    std::_Exit(0);
}
