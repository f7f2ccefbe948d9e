#pragma once
// The listener thread of the Windows host: Winsock 2.2, 127.0.0.1:48737 only, one
// connection at a time. The listening socket is shared with the control handler and the
// service main, which close it to wake a blocked accept.

#include "service/win32/win32_service_host.h"

#include <windows.h>
#include <winsock2.h>

#include <atomic>

namespace vantrel::service {

struct ListenerContext {
    Win32ServiceHost *host = nullptr;
    HANDLE stopEvent = nullptr;
    std::atomic<SOCKET> listeningSocket{INVALID_SOCKET};

    // Closes the listening socket once, whoever gets there first.
    void closeListeningSocket();
};

// Thread routine; its parameter is the ListenerContext.
DWORD WINAPI listenerThread(LPVOID context);

}  // namespace vantrel::service
