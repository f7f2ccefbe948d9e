#pragma once
// The local user behind a loopback connection on Windows: the TCP table with owning
// processes names the process whose socket is the other end of the connection, and that
// process's token names its user (a SID) and whether it runs as an administrator (an
// elevated member of the administrators group, or the local system account).

#include "service/protocol/caller_access.h"

#include <winsock2.h>

#include <optional>

namespace vantrel::service {

// The caller behind the accepted connection `socket`; none when no process can be found
// for it (a program outside Windows, or one gone meanwhile) or its token cannot be read.
std::optional<Caller> loopbackCaller(SOCKET socket);

}  // namespace vantrel::service
