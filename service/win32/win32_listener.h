#pragma once
// The listener thread of the Windows host: the shared listener loop over Winsock 2.2 and
// WSAPoll, bound to 127.0.0.1:48737 only. The listener closes its own socket once it sees
// the stop; nobody else touches it.

#include "service/win32/win32_service_host.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace vantrel::service {

// The service's stop: a manual-reset event the service main waits on, and a flag the
// listener reads. The control handler may run at any time, so the event is set and closed
// only under a lock and never used once closed.
class StopSignal {
public:
    bool create();
    void request();
    bool requested() const { return _requested.load(); }
    void waitForRequest() const;
    void close();

private:
    std::atomic<bool> _requested{false};
    std::mutex _mutex;
    HANDLE _event = nullptr;
};

struct ListenerContext {
    Win32ServiceHost *host = nullptr;
    StopSignal stop;
};

// Thread routine; its parameter is the ListenerContext.
DWORD WINAPI listenerThread(LPVOID context);

}  // namespace vantrel::service
